#pragma once
// The small MSP430X routines the PC downloads into target RAM, as the hex text
// of the bytes written (two digits per byte, lowest address first). Each one
// goes to the target with a single WrMem of (characters / 2) bytes.

#include <array>
#include <cstdint>
#include <string_view>

namespace kiv::link {

namespace detail {
// Joins two string literals at compile time: the write routine starts with
// the same set-up bytes as the read routine.
template <size_t A, size_t B>
constexpr std::array<char, A + B - 1> join(const char (&a)[A], const char (&b)[B]) {
    std::array<char, A + B - 1> r{};
    for (size_t i = 0; i + 1 < A; ++i) r[i] = a[i];
    for (size_t i = 0; i < B; ++i) r[A - 1 + i] = b[i];
    return r;
}

// Builds a 20-bit buffer pointer from ParamBlock offsets 4 and 6, takes the
// word count from offset 8 and starts the LEA code-memory port.
inline constexpr char kLeaPortSetUp[] =
    "1F42061C0F184F5F00185FD2041C1D42081C0018F2404000"
    "9C0AB2B040009C0AFC231E42001C3ED00500824E9C0A9242";
inline constexpr char kRdLoop[] =
    "021C9E0A0E43093CAF0004009F42980AFCFF9F429A0AFEFF"
    "1E530E9DF52B0018C2439C0A1001";
inline constexpr char kWrLoop[] =
    "021C9E0A0E43053CB24F980AB24F9A0A1E530E9DF92B0018"
    "C2439C0A1001";
inline constexpr auto kRdRoutine = join(kLeaPortSetUp, kRdLoop);
inline constexpr auto kWrRoutine = join(kLeaPortSetUp, kWrLoop);
}  // namespace detail

struct TargetRoutine {
    uint32_t adr;          // target byte address it is written to
    std::string_view hex;  // its bytes as hex text
    uint16_t size() const { return static_cast<uint16_t>(hex.size() / 2); }
};

// The 16-byte parameter and result block of the routines, and the transfer
// buffer the LEA code routines copy through (32 LEA words).
inline constexpr uint32_t kParamBlockAdr = 0x1C00;
inline constexpr uint32_t kXferBufAdr = 0x1D80;

// LEA code memory read: ParamBlock words to the transfer buffer.
inline constexpr TargetRoutine kRdLeaCode{0x1C40, {detail::kRdRoutine.data(), detail::kRdRoutine.size() - 1}};
// LEA code memory write: transfer buffer to LEA code memory.
inline constexpr TargetRoutine kWrLeaCode{0x1C96, {detail::kWrRoutine.data(), detail::kWrRoutine.size() - 1}};
// One pulse on the word at 0AD0h: executes one LEA instruction of a debug run.
inline constexpr TargetRoutine kPulse{0x1CE4,
                                      "3C401200B242D00A1C83FE230343034303438243D00A0343"
                                      "1001"};
// Two entries writing ParamBlock offset 0 to 0AD0h: 1CFEh clears it again,
// 1D0Ah leaves it (that one starts the command).
inline constexpr TargetRoutine kAD0Entries{0x1CFE, "9242001CD00A8243D00A10019242001CD00A1001"};
inline constexpr uint32_t kAD0PulseEntry = 0x1CFE;
inline constexpr uint32_t kAD0StartEntry = 0x1D0A;
// Masked 16-bit word search over target memory.
inline constexpr TargetRoutine kSearch{0x1D12,
                                       "2F00001C2E00041C1C420C1C0D4C2DFF1D92081C"
                                       "0520600F001CA24F041C1001EF03DF0EF32B600F"
                                       "001C1001"};
// CRC16 over a range of words through the CRC unit.
inline constexpr TargetRoutine kCrc{0x1C10,
                                    "1F42061C0F184F5F00185FD2041C1D42081C9242001C5401"
                                    "0E43033CB24F50011E530E9DFB2B1F425401600F0C1C1001"};

// The access routines, in the order DnLdAccFkt writes them.
inline constexpr std::array<TargetRoutine, 5> kAccRoutines{kRdLeaCode, kWrLeaCode, kPulse, kAD0Entries, kSearch};

}  // namespace kiv::link
