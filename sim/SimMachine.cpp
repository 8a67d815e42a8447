#include "sim/SimMachine.h"

#include "sim/MemoryMachine.h"
#include "sim/TargetProgram.h"

namespace kiv::sim {

std::unique_ptr<TargetMachine> makeSimMachine(const SimMachineOptions& options) {
    auto m = std::make_unique<MemoryMachine>();
    m->load(kFramStart, buildTargetProgram(options.authentic));
    // The part of the device descriptor the controller reads: info and CRC
    // lengths, device ID, hardware and firmware revisions, the die record
    // (lot identifier, die position).
    const uint8_t descriptor[20] = {0x06, 0x06, 0x00, 0x00,
                                    static_cast<uint8_t>(options.deviceId), static_cast<uint8_t>(options.deviceId >> 8),
                                    0x21, 0x10, 0x08, 0x0A, 0x78, 0x56, 0x34, 0x12, 0x05, 0x00, 0x07, 0x00, 0x00, 0x00};
    m->load(0x1A00, descriptor);
    return m;
}

}  // namespace kiv::sim
