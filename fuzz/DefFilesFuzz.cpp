// Fuzz target: arbitrary bytes read as each of the definition files the
// program loads, LeaDef.def, LRegDef.def and CasmDef.def. The loaders must
// report what they cannot read and never write outside their tables; an
// entry they accept must edit only bytes inside its buffer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/LeaDef.h"
#include "assembler/Assembler.h"
#include "debugger/RegDefs.h"
#include "debugger/RegView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(bytes);
        kiv::link::LeaCmdTable table;
        kiv::app::loadLeaDef(in, table);
        for (uint16_t code : {uint16_t{0}, uint16_t{1}, uint16_t{0x40}, uint16_t{0x1E0}, uint16_t{0xFFFF}}) {
            (void)table.GetCName(code);
        }
    }
    {
        std::istringstream in(bytes);
        std::vector<std::string> problems;
        const kiv::debugger::RegDefs defs = kiv::debugger::loadRegDefs(in, "LRegDef.def", problems);
        kiv::lea::LeaPerImage per{};
        kiv::lea::LeaRegImage reg{};
        for (int e = -1; e <= static_cast<int>(defs.count); ++e) {
            (void)kiv::debugger::entryBoxFor(defs, e);
            kiv::debugger::applyRegEntry(defs, e, "FFFFFFFF", per, reg);
        }
    }
    {
        // The assembler over whatever lists the file gave: every entry of
        // every list chosen, typed numbers, the reset and the layout.
        std::istringstream in(bytes);
        std::vector<std::string> problems;
        kiv::assembler::Assembler a;
        a.load(kiv::assembler::loadCasmDef(in, "CasmDef.def", problems));
        a.btnCAClr_Click();
        a.enterText(2, bytes.substr(0, 12));
        for (int slot = 1; slot <= 4; ++slot) {
            for (size_t f = 0; f < kiv::assembler::kSlotLists[static_cast<size_t>(slot)]; ++f) {
                const size_t n = a.defs().list(slot, static_cast<int>(f)).size();
                for (size_t k = 0; k < n && k < 64; ++k) a.choose(slot, static_cast<int>(f), static_cast<int>(k));
                a.lblOpc_Click(slot);
                (void)a.CasArrange();
            }
        }
    }
    return 0;
}
