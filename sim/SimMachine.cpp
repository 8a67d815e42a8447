#include "sim/SimMachine.h"

#include <algorithm>

#include "sim/LeaRom.h"
#include "sim/TargetProgram.h"

namespace kiv::sim {

namespace {

DeviceOptions deviceOptions(const SimMachineOptions& options) {
    DeviceOptions device;
    device.deviceId = options.deviceId;
    return device;
}

// The command register itself: writing it byte by byte is how the agent
// sets a command word, so those writes do not settle a standing one.
bool commandRegister(uint32_t adr) { return adr >= 0x0AD0 && adr < 0x0AD4; }

}  // namespace

SimMachine::SimMachine(const SimMachineOptions& options)
    : m_device(deviceOptions(options)), m_engine(m_device) {
    m_device.loadFram(kFramStart, buildTargetProgram(options.authentic));
    std::ranges::copy(buildLeaRom(), m_device.leaCodeRom().begin());
    std::ranges::copy(buildLeaCodeRam(), m_device.leaCodeRam().begin());
}

uint8_t SimMachine::readByte(uint32_t adr) {
    m_engine.settle();
    return m_device.readByte(adr);
}

void SimMachine::writeByte(uint32_t adr, uint8_t value) {
    if (!commandRegister(adr)) m_engine.settle();
    m_device.writeByte(adr, value);
}

bool SimMachine::callRoutine(uint32_t adr, uint64_t maxInstructions) {
    m_engine.settle();
    const bool returned = m_device.callRoutine(adr, maxInstructions);
    m_engine.settle();
    return returned;
}

std::unique_ptr<SimMachine> makeSimMachine(const SimMachineOptions& options) {
    return std::make_unique<SimMachine>(options);
}

}  // namespace kiv::sim
