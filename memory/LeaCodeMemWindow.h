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
    QLabel* lblPending;  // what the red words of the grid are

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    // A control at its twip place; the ROM list grows with the window, and
    // everything below it moves down by what the window grew.
    enum class Part { Top, List, Below };
    void place(QWidget* w, int left, int top, int width, int height, Part part = Part::Top);
    void relayout();
    void showProgress();
    // Window pixels to the model's twips and back: the grid lies lower by
    // what the window grew.
    double twX(double x) const { return tw(x); }
    double twY(double y) const { return tw(y - m_growY); }

    struct Placed {
        QWidget* w;
        QRect twips;
        Part part;
    };
    std::vector<Placed> m_placed;
    int m_growX = 0, m_growY = 0;  // pixels beyond the designed size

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
    // filter text ("Name|*.EXT|..."); returns the path, empty when
    // cancelled, and the filter chosen (0 the first). A saved name without
    // an extension gets the chosen filter's.
    struct FileChoice {
        std::string path;
        size_t filterIndex = 0;
    };
    std::function<FileChoice(bool save, std::string_view filter)> askFile;

    // ViewWindow
    void show() override;
    void hide() override;
    bool isShown() const override { return m_win.isVisible(); }
    void setEnabled(bool enabled) override { m_win.setEnabled(enabled); }

private:
    void wireMenus();
    std::string savePath(std::string_view filter);

    app::ControlModel& m_model;
    app::ControlWindow& m_control;
    LeaCodeMem m_mem;
    LeaCodeMemWindow m_win;
};

// "Name|*.EXT|Name2|*.EXT2" as a Qt file dialog filter.
QString qtFilter(std::string_view filter);

}  // namespace kiv::memory
