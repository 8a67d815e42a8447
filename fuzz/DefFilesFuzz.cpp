// Fuzz target: arbitrary bytes read as each of the definition files the
// program loads at start-up, LeaDef.def and LRegDef.def. The loaders must
// report what they cannot read and never write outside their tables; an
// entry they accept must edit only bytes inside its buffer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/LeaDef.h"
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
    return 0;
}
