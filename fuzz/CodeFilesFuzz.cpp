// Fuzz target: arbitrary bytes read as LEA code files (hex dump from a start
// taken from the input, block code), and the image they leave converted by
// Expand and Compact over a view taken from the input. Nothing may be
// written outside LEA code RAM, and no block may exceed 64 words.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "codefiles/CodeFiles.h"
#include "memory/LeaCodeXpnd.h"

namespace {

struct CheckingTarget final : kiv::codefiles::CodeTarget {
    void writeChunk(uint16_t leaWordAdr, std::span<const uint8_t> bytes) override {
        if (leaWordAdr < 0x0F00 || bytes.size() > 64 || bytes.size() % 4 != 0 ||
            leaWordAdr * 4u + bytes.size() > 0x4000)
            std::abort();
    }
    void writeBlock(uint16_t byteAdr, std::span<const uint8_t> bytes) override {
        if (byteAdr < 0x3C00 || byteAdr % 4 != 0 || bytes.size() > 256 || byteAdr + bytes.size() > 0x4000)
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint16_t start = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint16_t viewStart = static_cast<uint16_t>(0x3C00 + 4 * (data[2] & 0xFF));
    const size_t viewLen = 4 + 4 * data[3];
    const std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
    std::array<uint8_t, 1024> img{};
    CheckingTarget target;
    {
        std::istringstream in(bytes);
        (void)kiv::codefiles::loadHexDump(in, img, start, 1024, target);
    }
    {
        std::istringstream in(bytes);
        (void)kiv::codefiles::loadBlockCode(in, img, target);
    }
    (void)kiv::memory::expandCode(img, viewStart, viewLen);
    (void)kiv::memory::compactCode(img, viewStart, viewLen);
    (void)kiv::codefiles::wideLine(bytes);
    return 0;
}
