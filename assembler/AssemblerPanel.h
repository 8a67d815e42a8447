#pragma once
// The assembler panel "   Click Asssembler" (frmCAss), a movable frame
// inside the debugger window: the lists of the command assembler, the new
// and the old instruction, the editing buttons and the instruction clip
// list. It opens from a click in the listing's opcode column and is tied to
// the clicked row by connector lines. What it shows comes from its models
// (Assembler, CodeEditor); it forwards the user's actions to them.

#include <QFrame>
#include <array>
#include <vector>

#include "assembler/Assembler.h"
#include "assembler/CodeEdit.h"
#include "debugger/DebugRun.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kiv::assembler {

class ConnectorLines;

class AssemblerPanel : public QFrame {
    Q_OBJECT
public:
    // `host` is the debugger window (the frame's parent); `view` redraws its
    // listing and registers after an edit.
    // The edits go to run's code image.
    AssemblerPanel(debugger::DebugRun& run, debugger::DebugView& view, UiPort& ui, QWidget* host);

    // Reads CasmDef.def; every problem becomes an event-log line. Lists are
    // emptied first.
    void loadDefinitions(const std::string& path);

    // A click released at `yTwips` in the listing's opcode column: opens the
    // panel (reset, away from the row) if it is closed, marks the code
    // changed, moves the cursor there.
    void listingClick(double yTwips);
    // "X": hides the frame and the connector lines.
    void btnCAC_Click();

    Assembler& assembler() { return m_asm; }
    CodeEditor& editor() { return m_ed; }
    // Frame position in twips.
    int leftTwips() const { return m_left; }
    int topTwips() const { return m_top; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    int px(double twips) const;
    void build();
    void place(QWidget* w, int left, int top, int width, int height);
    QComboBox* list(int slot, int field) const;
    QLabel* label(int slot, int field) const;
    void fillLists();
    void syncFromModel();  // choices, texts, CasArrange
    void moveCursorTo(int row);
    void updateLines();
    void edited(bool changed);
    EditScope scope();

    debugger::DebugRun& m_run;
    debugger::DebugView& m_view;
    UiPort& m_ui;
    // The editor works on this copy of the code image; an edit puts it back
    // through the image, whose views and download then hear of it.
    std::array<uint8_t, 1024> m_work{};
    Assembler m_asm;
    CodeEditor m_ed;
    ConnectorLines* m_lines = nullptr;
    int m_left = 1200, m_top = 6000;
    QPoint m_grab;
    bool m_syncing = false;

    std::array<std::vector<QComboBox*>, 5> m_lists;
    std::array<std::vector<QLabel*>, 5> m_labels;
    QLabel *caNew = nullptr, *lblCaNDis = nullptr, *cAOld = nullptr, *lblCaODis = nullptr;
    QPushButton *btnCAC = nullptr, *btnInsert = nullptr, *btnReplace = nullptr, *btnDEL = nullptr, *btnCAClr = nullptr,
                *btnCa2Clip = nullptr, *btnPick = nullptr, *btnInsClip = nullptr, *btnRepClip = nullptr,
                *cmdRemClip = nullptr, *cmdClrClip = nullptr;
    QComboBox* cmbClip = nullptr;
    QCheckBox* chkAutoLF = nullptr;
};

}  // namespace kiv::assembler
