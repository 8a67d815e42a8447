#include "link/LeaCmdTable.h"

namespace kiv::link {

std::string LeaCmdTable::GetCName(uint16_t code) const {
    for (size_t i = 0; i < kEntries; ++i)
        if (LeaCmdCode[i] == code) return LeaCmdName[i];
    return {};
}

}  // namespace kiv::link
