#pragma once
// A debugger window that draws nothing: it keeps the previous register
// copies up to date as the real register view does, and records the state
// captions.

#include <optional>
#include <string>
#include <vector>

#include "debugger/DebugRun.h"

namespace kiv::test {

struct QuietDebugView : debugger::DebugView {
    debugger::DebugRun* run = nullptr;
    std::vector<std::optional<std::string>> states;
    void dispCode() override {}
    void DispReg() override { run->markRegsShown(); }
    void PutCCursor(std::optional<int>) override {}
    void showState(const std::optional<std::string>& caption) override { states.push_back(caption); }
    void controlsChanged() override {}
    bool assemblerVisible() const override { return false; }
    bool cursorShown() const override { return false; }
    void dispSplCode() override {}
    void DispSpl() override {}
};

}  // namespace kiv::test
