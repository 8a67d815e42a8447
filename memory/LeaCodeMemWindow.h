#pragma once
// The "Lea Code Memory" window (frmLCMem): the LEA code ROM listing with its
// command picker on top, the LEA code RAM grid below it, drawn at its twip
// positions. A thin view over LeaCodeMem. LeaCodeMemHost joins it to the
// control window: View > LeaCodeMem, Action > Upload ROM Code / Compact /
// Expand, and the LEA code items of File > Load and File > Save.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "app/ControlModel.h"
#include "memory/LeaCodeMem.h"

namespace kiv::app {
class ControlWindow;
}
namespace kiv::debugger {
class DebuggerHost;
}

namespace kiv::memory {

class LeaCodeMemWindow : public QWidget, public LeaCodeMemView {
    Q_OBJECT
public:
    explicit LeaCodeMemWindow(LeaCodeMem& model, QWidget* parent = nullptr);

    // ---- LeaCodeMemView ----
    void DispLeaRom() override;
    void romScrolled() override;
    void DispLeaRam() override;
    void viewTextsChanged() override;
    void uploadRunning(bool running) override;

    // The text of the upload's progress (the splash window's detail line),
    // read while the ROM upload runs.
    std::function<std::string()> progressText;

    int px(double twips) const;
    double tw(double pixels) const;

    QLabel* lblLCR;
    QListWidget* lstLeaRom;
    QLabel* lblRomAddr;
    QComboBox* cmbRomStart;
    QLabel* lblLCA;
    QLabel* lblLRamAdr;
    QLabel* lblRamAdr;
    QComboBox* cmbRamStart;
    QLabel* lblRamLen;
    QComboBox* cmbCRamLen;
    QPushButton* btnCRamRef;
    QPushButton* btnCopyCode;
    QPushButton* btnExp2Ram;
    QLineEdit* txtLRamWr;
    QProgressBar* prgUpload;
    QLabel* lblStatus;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void place(QWidget* w, int left, int top, int width, int height);
    void showProgress();

    LeaCodeMem& m_model;
    QTimer m_progress;
    bool m_syncingScroll = false;
};

// The window as the control window knows it.
class LeaCodeMemHost final : public app::ViewWindow {
public:
    // `debugger` may be null: the code files then use 3C00h and 128 bytes.
    LeaCodeMemHost(app::ControlModel& model, app::ControlWindow& control, debugger::DebuggerHost* debugger);
    ~LeaCodeMemHost() override;
    LeaCodeMemHost(const LeaCodeMemHost&) = delete;
    LeaCodeMemHost& operator=(const LeaCodeMemHost&) = delete;

    LeaCodeMem& model() { return m_mem; }
    LeaCodeMemWindow& window() { return m_win; }
    // For the data memory window's presets: the ROM listing to the line
    // that holds `romByteAdr` (clamped to the last line, 2FE0h).
    void scrollRomTo(uint16_t romByteAdr) { m_mem.scrollRomTo(romByteAdr); }

    // The file dialog: an open (load) or save dialog with the product's
    // filter text ("Name|*.EXT|..."); returns the path, empty when cancelled.
    std::function<std::string(bool save, std::string_view filter)> askFile;

    // ViewWindow
    void show() override;
    void hide() override;
    bool isShown() const override { return m_win.isVisible(); }
    void setEnabled(bool enabled) override { m_win.setEnabled(enabled); }

private:
    void wireMenus();

    app::ControlModel& m_model;
    app::ControlWindow& m_control;
    LeaCodeMem m_mem;
    LeaCodeMemWindow m_win;
};

// "Name|*.EXT|Name2|*.EXT2" as a Qt file dialog filter.
QString qtFilter(std::string_view filter);

}  // namespace kiv::memory
