#pragma once
// CasmDef.def: what the command assembler's lists offer and the bits each
// entry contributes to an instruction. The assembler knows no instruction by
// itself; everything it composes comes from these lists and records.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kiv::assembler {

inline constexpr size_t kRecords = 512;
// Lists per slot: index 0 is the slot's mnemonic list, the others its
// operand fields. Slot 2 has its mnemonic list only.
inline constexpr std::array<size_t, 5> kSlotLists{0, 23, 1, 7, 24};

struct CasmItem {
    std::string text;
    uint16_t record = 0;  // 0..511
    bool operator==(const CasmItem&) const = default;
};

struct CasmDef {
    // lists[slot][field], slot 1..4 (lists[0] unused): cmbOP1, cmbOPC2,
    // cmbOPC3, cmbOPC4.
    std::array<std::vector<std::vector<CasmItem>>, 5> lists;
    std::array<uint32_t, kRecords> AsmCtrlBits{}, AsmOperBits{}, AsmImmMask{}, AsmFields{};

    CasmDef();
    const std::vector<CasmItem>& list(int slot, int field) const {
        return lists[static_cast<size_t>(slot)][static_cast<size_t>(field)];
    }
    bool empty() const;
    bool operator==(const CasmDef&) const = default;
};

// Reads the file's group sections and its 512 records. Blank lines are
// skipped wherever a group number or record value is due; an entry with no
// text, a record number outside 0..511, a group without a list, a value that
// is no number and a file that ends early are each reported as one line in
// `problems` ("CasmDef.def line N: ..."), and reading goes on. A skipped
// entry does not take a list position, so positions and records stay paired.
CasmDef loadCasmDef(std::istream& in, const std::string& name, std::vector<std::string>& problems);

// The same from a file; a missing file gives one line in `problems` and an
// empty definition. A file without any carriage return has its line feeds
// taken as line ends.
CasmDef loadCasmDefFile(const std::string& path, std::vector<std::string>& problems);

}  // namespace kiv::assembler
