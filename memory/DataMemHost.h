#pragma once
// The data memory window as the control window knows it: its model and
// window, shown and hidden through View > DataMemory, loading data image
// files (File > Load > Data Image, the spool file viewer), and wired to the
// debugger: refreshed after steps, drawn from the replay, the presets
// setting the debugger's command registers.
//
// The presets also scroll the LEA code memory window's ROM list through
// model().scrollRomList, which that window's owner sets.

#include <string>

class QSettings;

#include "app/ControlModel.h"
#include "debugger/DebuggerHost.h"
#include "memory/DataMemModel.h"
#include "memory/DataMemWindow.h"

namespace kiv::memory {

class DataMemHost final : public app::ViewWindow {
public:
    DataMemHost(app::ControlModel& model, debugger::DebuggerHost& debugger);
    ~DataMemHost() override;
    DataMemHost(const DataMemHost&) = delete;
    DataMemHost& operator=(const DataMemHost&) = delete;

    DataMemModel& model() { return m_mem; }
    DataMemWindow& window() { return m_win; }

    void show() override;
    void hide() override { m_win.hide(); }
    bool isShown() const override { return m_win.isVisible(); }
    void setEnabled(bool enabled) override { m_win.setEnabled(enabled); }

    // Loads `path`; for the viewer the loaded image becomes the replayed one.
    void load(const std::string& path, bool forViewer);

    // Keeps the formats chosen per area in `settings` between sessions:
    // restores them now and saves each new choice.
    void keepFormatsIn(QSettings* settings);

private:
    app::ControlModel& m_model;
    debugger::DebuggerHost& m_debugger;
    DataMemModel m_mem;
    DataMemWindow m_win;
    QSettings* m_settings = nullptr;
};

}  // namespace kiv::memory
