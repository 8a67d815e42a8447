#pragma once
// The debugger window "LeaDebug" (frmDeb): the listing of the selected LEA
// command on the right, the LEA registers on the left, the program controls
// on top. It draws what its model (DebugRun) decides and forwards the user's
// actions to it; the listing and register texts are computed by the core
// (debugger/Listing.h, debugger/RegView.h) and only painted here, at their
// twip positions.

#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QStaticText>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "debugger/DebugRun.h"
#include "debugger/Listing.h"
#include "debugger/RegView.h"
#include "link/LeaCmdTable.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kiv::assembler {
class AssemblerPanel;
}

namespace kiv::debugger {

class DebuggerWindow : public QWidget, public DebugView {
    Q_OBJECT
public:
    // `LeaCodeImg`: the bytes of run's code image, which the window draws;
    // the assembler panel's lists come from `casmDefPath`.
    DebuggerWindow(DebugRun& run, UiPort& ui, const std::array<uint8_t, 1024>& LeaCodeImg,
                   const link::LeaCmdTable& labels, const std::string& casmDefPath = "CasmDef.def",
                   QWidget* parent = nullptr);

    // ---- DebugView ----
    void dispCode() override;
    void DispReg() override;
    void PutCCursor(std::optional<int> row) override;
    void showState(const std::optional<std::string>& caption) override;
    void controlsChanged() override;
    bool assemblerVisible() const override;
    bool cursorShown() const override;

    // Fills cmbSelCmd from the code image and the labels (after an upload).
    void refreshCommandList();
    void commandListChanged() override { refreshCommandList(); }

    // The replay's drawing: the listing of the replayed code image and the
    // registers from the replay images, changed values in the replay's
    // highlight colour.
    void dispSplCode() override;
    void DispSpl() override;
    // The data memory window's refresh after steps and its replayed drawing,
    // wired by that window's owner.
    std::function<void()> dataMemoryRefresh, dataMemorySpool;
    void refreshDataMemory() override {
        if (dataMemoryRefresh) dataMemoryRefresh();
    }
    void dispSpool() override {
        if (dataMemorySpool) dataMemorySpool();
    }

    // The assembler panel (frmCAss), opened from the listing's opcode column.
    assembler::AssemblerPanel* assemblerPanel() const { return m_asmPanel; }

    // Twips of this screen.
    int px(double twips) const;
    // The program controls along the top ("Program Control"), which a frame
    // keeps in view, and the status line, which it shows below the listing.
    QWidget* controlStrip() const { return m_strip; }
    QLabel* statusLine() const { return lblLink; }

    // What the last drawing shows (for checks without pixels).
    const Listing& shownListing() const { return m_listing; }
    // The listing row the keys act on (F9, Ctrl+F10): the row last clicked.
    std::optional<int> cursorRow() const { return m_cursorRow; }
    // The breakpoints the listing marks now.
    const std::set<uint16_t>& markedBreakpoints() const { return m_drawnBreakpoints; }
    // F9: the breakpoint on the cursor row on or off. Ctrl+F10: multi-steps
    // to the cursor row's instruction (or a breakpoint, or the end).
    void toggleBreakpointAtCursor();
    void runToCursor();
    const std::vector<RegText>& shownRegisters() const { return m_regTexts; }
    QColor changedColor() const { return m_changedColor; }

signals:
    void closed();  // the user closed the window

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void buildControls();
    void place(QWidget* w, int leftTwips, int topTwips, int widthTwips, int heightTwips);
    void showListing(const Listing& listing);
    void showRegisters(std::vector<RegText> texts, QColor changedColor);
    void drawListing(class QPainter& p);
    // The breakpoint's and the cursor row's marks, under the row's texts.
    void drawRowMarks(class QPainter& p, int row);
    // The listing row at y (twips), if it shows one.
    std::optional<int> rowAt(double yTwips) const;
    void breakpointsChanged();
    void drawHeader(class QPainter& p);
    void drawListingRows(class QPainter& p, int first, int last);
    void drawMarkers(class QPainter& p);
    void updateListingCache();
    void drawText(class QPainter& p, double xTwips, double yTwips, const QString& text, QColor color);
    QRect rowBand(int row) const;
    bool holdOff() const;
    int pointAt(QMouseEvent* e);
    void onRegEntryKey(QKeyEvent* key);

    // Repaints at most once per display frame: a multi-step redraws after
    // every step, faster than a screen shows them.
    // `area` empty: the whole window.
    void redrawSoon(const QRegion& area = QRegion());
    QElapsedTimer m_lastPaint;
    QRegion m_redrawArea;
    QTimer* m_redrawTimer = nullptr;

    DebugRun& m_run;
    UiPort& m_ui;
    const std::array<uint8_t, 1024>& m_code;
    const link::LeaCmdTable& m_labels;

    Listing m_listing;
    // The listing's drawing: everything but the register values, kept in a
    // pixmap. Each row's columns are laid out once; a row whose text
    // changed is drawn again in its band of the pixmap, the rest stays. A
    // mark beside a row would be kept per row here too.
    struct ColumnDrawing {
        int x;  // pixels
        QColor color;
        QStaticText text;
    };
    struct RowDrawing {
        std::string columnText;              // what the row shows; empty: nothing
        std::vector<ColumnDrawing> columns;  // laid out once
    };
    void layoutRow(int row, const std::string& columnText);
    std::array<RowDrawing, kListRows> m_rows;
    QPixmap m_listingCache;
    bool m_listingDirty = true;          // the whole pixmap is drawn anew
    std::vector<int> m_rowsDirty;        // rows to draw anew in the pixmap
    // The register texts as last drawn, each laid out once: a step repaints
    // the values whose text or colour changed, nothing else.
    struct RegDrawing {
        RegText text;
        QColor color;
        QStaticText layout;
        QRect rect;  // what its pixels may cover
    };
    std::vector<RegDrawing> m_regDrawn;
    std::optional<int> m_cursorRow;
    std::set<uint16_t> m_drawnBreakpoints;  // the breakpoints the cached listing shows
    // The listing (which image, its base, its bytes) whose odd opcodes were
    // last reported: the box shows once per listing, not at every redraw.
    std::string m_oddWarned;
    void suppressionFailed(bool replay, uint16_t base, std::span<const uint8_t> img);
    std::vector<RegText> m_regTexts;
    QColor m_changedColor{Qt::red};
    int m_entryReg = -1;

    QWidget* m_strip = nullptr;
    QComboBox* cmbSelCmd = nullptr;
    QCheckBox* chkSupprNops = nullptr;
    std::array<QRadioButton*, 4> optSiz{};
    QPushButton *btnStart = nullptr, *btnStep = nullptr, *btnNumStep = nullptr, *btnBrk = nullptr,
                *btnRun = nullptr, *btnAbrt = nullptr, *btnCondStp = nullptr, *btnClr = nullptr,
                *btnSplFwd = nullptr, *btnSplRewStp = nullptr;
    QLineEdit *txtCnt = nullptr, *txtSplGoto = nullptr, *txtRegEntry = nullptr;
    QLabel *lblState = nullptr, *lblDisHline = nullptr, *lblSelHlp = nullptr, *lblBrief = nullptr;
    // The status line: whether the link is busy with a target operation. A
    // frame may take it into its status bar, and end before this window.
    QPointer<QLabel> lblLink;
    void showLinkState();
    std::array<QLabel*, 7> lblExec{};
    assembler::AssemblerPanel* m_asmPanel = nullptr;
};

}  // namespace kiv::debugger
