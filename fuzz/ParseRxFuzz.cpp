// Fuzz target of the response parser: whatever a target or a noisy line
// sends, ParseRx must neither write outside its buffers nor stall, and the
// link state must stay within its ranges.
//
// Byte 0 of an input picks how it is fed: bits 0-3 the chunk size (0 = all
// at once), bit 7 whether it is the answer to a read the link waits for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/Link.h"

namespace {

struct FuzzTransport : kiv::Transport {
    std::string pending;
    size_t chunk = 0;
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    void write(std::string_view) override {}
    std::string readAll() override {
        const size_t n = chunk == 0 ? pending.size() : std::min(chunk, pending.size());
        std::string s = pending.substr(0, n);
        pending.erase(0, n);
        return s;
    }
    void setSettings(std::string_view) override {}
};

struct FuzzUi : kiv::UiPort {
    kiv::link::Link* link = nullptr;
    void message(std::string_view) override {}
    bool askYesNo(std::string_view) override { return false; }
    void log(std::string_view) override {}
    void appendToLastLog(std::string_view) override {}
    void pump() override { link->tick(); }
    std::string timeOfDay() override { return "00:00:00"; }
    std::string dateText() override { return "01-01-2000"; }
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzTransport tx;
    FuzzUi ui;
    kiv::link::Link link(tx, ui);
    ui.link = &link;
    link.ComPortNo = 1;
    tx.chunk = data[0] & 0x0F;
    tx.pending.assign(reinterpret_cast<const char*>(data + 1), size - 1);

    if (data[0] & 0x80) {
        // As the answer to a read: the wait loop pumps ticks until it gives up.
        link.LinkMode = 2;
        link.RdMem(0x1A00, 20);
        check(link.TickCnt <= 8);
    }
    while (!tx.pending.empty()) link.tick();

    check(link.RxBuf.empty());
    check(link.rdBufLen() <= link.RdBuf.size());
    check(link.LinkMode <= 2);
    check(link.TargetName.size() <= 6);
    check(!link.busy());
    return 0;
}
