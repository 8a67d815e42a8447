#include "sim/SimMachine.h"

#include "sim/SimDevice.h"
#include "sim/TargetProgram.h"

namespace kiv::sim {

std::unique_ptr<TargetMachine> makeSimMachine(const SimMachineOptions& options) {
    DeviceOptions device;
    device.deviceId = options.deviceId;
    auto m = std::make_unique<SimDevice>(device);
    m->loadFram(kFramStart, buildTargetProgram(options.authentic));
    return m;
}

}  // namespace kiv::sim
