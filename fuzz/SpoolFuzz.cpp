// Fuzz target: arbitrary bytes opened as a spool file in the viewer and
// replayed forward, back and by go-to, and walked record by record as
// kivctl spool does. Every move must end (ok or with a message), and nothing
// may read or write outside the file or the replay images.
#include <cstddef>
#include <cstdint>
#include <string>

#include "spool/SpoolFormat.h"
#include "spool/SpoolReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv::spool;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool includeMemory : {false, true}) {
        SpoolReplay r;
        std::string error;
        if (!r.openViewerData(bytes, "fuzz.spl", error)) return 0;
        ReplayContext ctx;
        ctx.includeMemory = includeMemory;
        for (int k = 0; k < 64; ++k) {
            const MoveResult m = r.forward(ctx);
            if (!m.ok || !m.fwdEnabled) break;
        }
        for (int k = 0; k < 64; ++k) {
            const MoveResult m = r.back(ctx);
            if (!m.ok || m.hideCursor) break;
        }
        r.goTo(7, ctx);
        r.goTo(-1, ctx);
        // The walk of kivctl spool: forward offsets only ever move on.
        int64_t pos = kFirstCPos;
        for (int k = 0; k < 1000; ++k) {
            const auto info = r.recordAt(pos, error);
            if (!info || info->forward < 1) break;
            pos += info->forward;
        }
    }
    return 0;
}
