#pragma once
// The data memory and find models over the built-in simulated target, in
// virtual time, beside a debug run whose view forwards the data memory
// refresh and the replayed drawing as the debugger window does. The line is
// tapped so tests see every request frame.

#include <memory>
#include <string>
#include <vector>

#include "debugger/DebugRun.h"
#include "link/Link.h"
#include "memory/DataMemModel.h"
#include "sim/SimMachine.h"
#include "sim/SimTransport.h"
#include "support/QuietDebugView.h"
#include "support/SimRig.h"
#include "support/TempDir.h"

namespace kiv::test {

// Every request frame the link sends, passed on to the simulated target.
struct TapLine : Transport {
    sim::SimTransport& inner;
    std::vector<std::string> writes;
    char drop = 0;  // frames of this kind are lost on the way
    explicit TapLine(sim::SimTransport& line) : inner(line) {}
    bool open() override { return inner.open(); }
    void close() override { inner.close(); }
    bool isOpen() const override { return inner.isOpen(); }
    void write(std::string_view chars) override {
        writes.emplace_back(chars);
        if (drop == 0 || chars.empty() || chars[0] != drop) inner.write(chars);
    }
    std::string readAll() override { return inner.readAll(); }
    void setSettings(std::string_view s) override { inner.setSettings(s); }
    // The frames whose first character is `kind` ('R', 'W', 'X').
    std::vector<std::string> frames(char kind) const {
        std::vector<std::string> out;
        for (const std::string& w : writes)
            if (!w.empty() && w[0] == kind) out.push_back(w);
        return out;
    }
};

struct ForwardingView : QuietDebugView {
    memory::DataMemModel* mem = nullptr;
    int redraws = 0;
    void refreshDataMemory() override {
        mem->LoadMem();
        mem->dispMEM();
    }
    void dispSpool() override { mem->dispSpool(); }
};

struct MemRig {
    std::unique_ptr<sim::SimMachine> machine = sim::makeSimMachine();
    sim::SimTransport line{*machine};
    TapLine tap{line};
    SimUi ui;
    link::Link link{tap, ui};
    std::array<uint8_t, 1024> code{};
    debugger::DebugSettings settings;
    debugger::DebugRun run{link, ui, code, settings};
    memory::DataMemModel mem{link, ui};
    ForwardingView view;
    TempDir dir;

    MemRig() {
        ui.link = &link;
        ui.line = &line;
        line.open();
        link.ComPortNo = 5;
        link.DebugMode();
        for (int k = 0; k < 4 && link.LinkMode != 2; ++k) ui.pump();
        view.run = &run;
        view.mem = &mem;
        run.setView(&view);
        run.spoolDir = dir.file("");
        mem.attachDebugger(&run, &settings);
        mem.redrawDebugger = [this] { ++view.redraws; };
    }
    std::vector<uint8_t> target(uint32_t adr, size_t n) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i) b[i] = machine->readByte(adr + static_cast<uint32_t>(i));
        return b;
    }
};

}  // namespace kiv::test
