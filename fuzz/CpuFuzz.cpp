// Fuzz target: the simulated MSP430X CPU and the device around it (memory
// map, CRC, LEA engine). The input is placed as machine code in RAM and
// called as a routine under an instruction budget; whatever it does to the
// device, the call must end within the budget.
#include <cstddef>
#include <cstdint>

#include "sim/SimMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;  // below the routine stack at 2C00h
    auto machine = kiv::sim::makeSimMachine();
    constexpr uint32_t kCode = 0x1C00;  // RAM
    for (size_t k = 0; k < size; ++k) machine->writeByte(kCode + static_cast<uint32_t>(k), data[k]);
    (void)machine->callRoutine(kCode, 20'000);
    // The device still answers after whatever the code did.
    (void)machine->readByte(0x1A00);
    return 0;
}
