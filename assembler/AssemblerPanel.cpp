/*
 * Builds the floating assembler frame over the debugger window and carries its widget events to
 * the Assembler model m_asm and the editor m_ed. A list choice, typed Enter or label click goes to
 * m_asm, and syncFromModel() then copies the model's choices, layout and texts back into the
 * widgets while m_syncing is held. Edit buttons work on m_work, a copy of the code image that
 * scope() takes. edited() writes that copy back only when the editor reports a change. A click on
 * a listing row reaches listingClick(), which opens the panel and moves its cursor; ConnectorLines
 * draws the link from the frame to that row.
 */
#include "assembler/AssemblerPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "app/Twips.h"
#include "debugger/Listing.h"

namespace kiv::assembler {

namespace {

// Frame size and the top of the label row and the list row, all in twips; px() turns them into
// pixels at the widget's logical DPI.
constexpr int kFrameW = 12400, kFrameH = 2340;
constexpr int kLabelTop = 300, kListTop = 520, kListH = 300;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Seven segments between the frame and the cursor row, drawn dark with a
// light copy beside them for a raised look. A sibling of the frame under it,
// covering the debugger window and letting every click through.
class ConnectorLines : public QWidget {
public:
    // A child of the host rather than of the frame, so its lines can reach listing rows outside
    // the frame; it covers the whole host and lets every mouse event pass to what lies beneath.
    explicit ConnectorLines(QWidget* host) : QWidget(host) {
        setObjectName("lnCaConnect");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(host->rect());
    }
    // All values are host pixels. The geometry is refitted on each call, so a resized host is
    // still covered.
    void set(const QRect& frame, int rowTop, int rowBottom, int x0, int x1) {
        m_frame = frame;
        m_rowTop = rowTop;
        m_rowBottom = rowBottom;
        m_x0 = x0;
        m_x1 = x1;
        setGeometry(parentWidget()->rect());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int mid = (m_rowTop + m_rowBottom) / 2;
        // Down the narrow gap left of the opcode, clear of the mnemonics.
        const int side = m_x0 - 4;
        // When the row's middle lies above the frame, the line ends on the frame's top edge;
        // otherwise it ends on the bottom edge.
        const int edge = mid < m_frame.top() ? m_frame.top() : m_frame.bottom();
        const std::array<QLine, 7> lines{QLine(m_x0, m_rowTop, m_x1, m_rowTop),         // over the row
                                         QLine(m_x0, m_rowBottom, m_x1, m_rowBottom),   // under it
                                         QLine(m_x0, m_rowTop, m_x0, m_rowBottom),      // its left end
                                         QLine(m_x1, m_rowTop, m_x1, m_rowBottom),      // its right end
                                         QLine(m_x0, mid, side, mid),                   // out of the row
                                         QLine(side, mid, side, edge),                  // to the frame's edge
                                         QLine(side - 8, edge, side + 8, edge)};         // foot on the frame
        p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1));
        // The light copy, one pixel down and right, is drawn first so the dark line lies over it.
        for (const QLine& l : lines) p.drawLine(l.translated(1, 1));
        p.setPen(QPen(QColor(0x40, 0x40, 0x80), 1));
        for (const QLine& l : lines) p.drawLine(l);
    }

private:
    QRect m_frame;
    int m_rowTop = 0, m_rowBottom = 0, m_x0 = 0, m_x1 = 0;
};

AssemblerPanel::AssemblerPanel(debugger::DebugRun& run, debugger::DebugView& view, UiPort& ui, QWidget* host)
    : QFrame(host), m_run(run), m_view(view), m_ui(ui), m_ed(ui) {
    setObjectName("frmCAss");
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xEC, 0xF4));
    setPalette(pal);
    // Created on the host and kept hidden until listingClick shows it with the panel.
    m_lines = new ConnectorLines(host);
    m_lines->hide();
    build();
    // The panel starts hidden; a listing click opens it.
    hide();
}

int AssemblerPanel::px(double twips) const { return app::twipsToPixels(twips, logicalDpiX()); }

void AssemblerPanel::place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(px(left), px(top), px(width), px(height));
}

QComboBox* AssemblerPanel::list(int slot, int field) const {
    return m_lists[static_cast<size_t>(slot)][static_cast<size_t>(field)];
}
QLabel* AssemblerPanel::label(int slot, int field) const {
    return m_labels[static_cast<size_t>(slot)][static_cast<size_t>(field)];
}

void AssemblerPanel::build() {
    // m_left and m_top hold the frame's place in twips; dragging and listingClick change them.
    place(this, m_left, m_top, kFrameW, kFrameH);
    auto* caption = new QLabel("   Click Asssembler", this);
    caption->setObjectName("lblCaTitle");
    place(caption, 60, 20, 3000, 240);
    auto button = [this](QPushButton*& b, const char* name, const char* text, int left, int top, int width) {
        b = new QPushButton(text, this);
        b->setObjectName(name);
        place(b, left, top, width, 260);
    };
    button(btnCAC, "btnCAC", "X", kFrameW - 360, 20, 300);

    // One caption per field in field order, with index j captioning list j; the lists themselves
    // are counted by kSlotLists.
    static const std::array<std::vector<const char*>, 5> kCaptions{
        std::vector<const char*>{},
        {"Mnem1", "x", "#xx..", "reg", "x", "y", "BAx", "BAx", "ARx", "IRy", "mod", "cb", "y", "#yy..", "BAy", "BAz",
         "Opc1!", "IRx", "ARy", "IRz", "mod", "MRI", ">>RSH"},
        {"Mnem2"},
        {"Mnem3", "x", "y", "z", "x", "y", "z"},
        {"Mnem4", "BAx", "BAy", "BAz", "A/Bx", "A/By", "A/Bx", "A/Bx", "A/Bx", "ARIRx", "BAx", "ARx", "SRCxL", "BAx",
         "PMRx", "LCTRLx", "A/By", "BAy", "ARIRy", "LCTRLy", "PMRy", "ARy", "SRCyL", "BAy"}};
    static const char* kListNames[5] = {"", "cmbOP1", "cmbOPC2", "cmbOPC3", "cmbOPC4"};
    static const char* kLabelNames[5] = {"", "lblOpc1", "lblOpc2", "lblOpc3", "lblOpc4"};
    for (int slot = 1; slot <= 4; ++slot) {
        for (size_t j = 0; j < kSlotLists[static_cast<size_t>(slot)]; ++j) {
            auto* c = new QComboBox(this);
            const bool single = slot == 2;
            // Slot 2 has a single list, so its list and label names carry no _j suffix.
            c->setObjectName(single ? QString(kListNames[slot]) : QString("%1_%2").arg(kListNames[slot]).arg(j));
            const int field = static_cast<int>(j);
            // The typed operands are editable, but text is never added as an entry. Enter sends
            // the current text to enterText() and then redraws.
            if (slot == 1 && (field == 2 || field == 13)) {
                c->setEditable(true);
                c->setInsertPolicy(QComboBox::NoInsert);
                connect(c->lineEdit(), &QLineEdit::returnPressed, this, [this, c, field] {
                    m_asm.enterText(field, c->currentText().toStdString());
                    syncFromModel();
                });
            }
            // Changes the panel makes itself while m_syncing is held are ignored, so syncing never
            // counts as a user choice.
            connect(c, &QComboBox::activated, this, [this, slot, field](int index) {
                if (m_syncing) return;
                m_asm.choose(slot, field, index);
                syncFromModel();
            });
            m_lists[static_cast<size_t>(slot)].push_back(c);
            auto* l = new QLabel(kCaptions[static_cast<size_t>(slot)][j], this);
            l->setObjectName(single ? QString(kLabelNames[slot]) : QString("%1_%2").arg(kLabelNames[slot]).arg(j));
            // Only the mnemonic labels are clickable; their presses reach eventFilter, which lays
            // out that slot's fields.
            if (j == 0) {
                l->setCursor(Qt::PointingHandCursor);
                l->setStyleSheet("color: #202080; text-decoration: underline;");
                l->installEventFilter(this);
            }
            m_labels[static_cast<size_t>(slot)].push_back(l);
        }
    }

    caNew = new QLabel("new Instruction @........:", this);
    caNew->setObjectName("caNew");
    place(caNew, 120, 900, 2200, 240);
    lblCaNDis = new QLabel(this);
    lblCaNDis->setObjectName("lblCaNDis");
    place(lblCaNDis, 2400, 900, 9800, 240);
    cAOld = new QLabel(this);
    cAOld->setObjectName("cAOld");
    place(cAOld, 120, 1160, 2200, 240);
    lblCaODis = new QLabel(this);
    lblCaODis->setObjectName("lblCaODis");
    place(lblCaODis, 2400, 1160, 9800, 240);
    for (QLabel* l : {lblCaNDis, lblCaODis}) l->setStyleSheet("font-family: monospace; color: #000060;");

    button(btnInsert, "btnInsert", "Insert", 120, 1500, 860);
    button(btnReplace, "btnReplace", "Replace", 1020, 1500, 860);
    button(btnDEL, "btnDEL", "Delete", 1920, 1500, 860);
    button(btnCAClr, "btnCAClr", "Clear", 2820, 1500, 860);
    button(btnCa2Clip, "btnCa2Clip", "Put2Clip", 3720, 1500, 860);
    button(btnPick, "btnPick", "Pick", 4620, 1500, 860);
    chkAutoLF = new QCheckBox("Auto_LF", this);
    chkAutoLF->setObjectName("chkAutoLF");
    place(chkAutoLF, 5600, 1500, 1100, 260);
    auto* clipCaption = new QLabel("Instructon Clipboard", this);
    clipCaption->setObjectName("lblClip");
    place(clipCaption, 6900, 1440, 2400, 220);
    cmbClip = new QComboBox(this);
    cmbClip->setObjectName("cmbClip");
    place(cmbClip, 6900, 1660, 5300, 280);
    button(btnInsClip, "btnInsClip", "Insert", 6900, 1960, 860);
    button(btnRepClip, "btnRepClip", "Replace", 7800, 1960, 860);
    button(cmdRemClip, "cmdRemClip", "Remove", 8700, 1960, 860);
    button(cmdClrClip, "cmdClrClip", "Clear", 9600, 1960, 860);

    connect(btnCAC, &QPushButton::clicked, this, [this] { btnCAC_Click(); });
    // Clear resets the model and shows it. The editor then loads from a fresh scope, and a second
    // sync shows the texts the editor set.
    connect(btnCAClr, &QPushButton::clicked, this, [this] {
        m_asm.btnCAClr_Click();
        syncFromModel();
        m_ed.CasFrmSet(scope());
        syncFromModel();
    });
    // The editor keeps the selected clip entry by both index and text.
    connect(cmbClip, &QComboBox::activated, this, [this](int index) {
        m_ed.clipIndex = index;
        m_ed.clipText = cmbClip->itemText(index).toStdString();
    });
    connect(chkAutoLF, &QCheckBox::toggled, this, [this](bool on) { m_ed.chkAutoLF = on; });
    // Clip edits read the selection from the widget first, because syncFromModel can set the index
    // without an activated signal.
    auto clipFromView = [this] {
        m_ed.clipIndex = cmbClip->currentIndex();
        m_ed.clipText = cmbClip->currentText().toStdString();
    };
    connect(btnInsert, &QPushButton::clicked, this, [this] {
        auto s = scope();
        // scope() copies the current code image; edited() writes it back only when Insert reports
        // a change.
        edited(m_ed.Insert(s, m_asm.AsmCtrl, m_asm.AsmOper));
    });
    connect(btnReplace, &QPushButton::clicked, this, [this] {
        auto s = scope();
        edited(m_ed.Replace(s, m_asm.AsmCtrl, m_asm.AsmOper));
    });
    connect(btnDEL, &QPushButton::clicked, this, [this] {
        auto s = scope();
        edited(m_ed.Delete(s));
    });
    connect(btnCa2Clip, &QPushButton::clicked, this, [this] {
        m_ed.Put2Clip(m_asm.AsmCtrl, m_asm.AsmOper);
        syncFromModel();
    });
    connect(btnPick, &QPushButton::clicked, this, [this] {
        auto s = scope();
        const std::string picked = m_ed.Pick(s);
        // An empty pick leaves the panel as it was.
        if (picked.empty()) return;
        syncFromModel();
        lblCaNDis->setText(q(picked));  // the picked word's text; the assembled word stays
        if (m_ed.movedToNextRow()) moveCursorTo(m_ed.row);
    });
    connect(btnInsClip, &QPushButton::clicked, this, [this, clipFromView] {
        clipFromView();
        auto s = scope();
        edited(m_ed.InsClip(s));
    });
    connect(btnRepClip, &QPushButton::clicked, this, [this, clipFromView] {
        clipFromView();
        auto s = scope();
        edited(m_ed.RepClip(s));
    });
    connect(cmdRemClip, &QPushButton::clicked, this, [this, clipFromView] {
        clipFromView();
        m_ed.RemClip();
        syncFromModel();
    });
    connect(cmdClrClip, &QPushButton::clicked, this, [this] {
        m_ed.ClrClip();
        syncFromModel();
    });
}

void AssemblerPanel::loadDefinitions(const std::string& path) {
    std::vector<std::string> problems;
    // Each problem the reader reports goes to the event log with the time of day. The definitions
    // are loaded as read, and the lists are refilled from them.
    m_asm.load(loadCasmDefFile(path, problems));
    for (const std::string& p : problems) m_ui.log(m_ui.timeOfDay() + ": " + p);
    fillLists();
    syncFromModel();
}

void AssemblerPanel::fillLists() {
    // Held so the list handlers ignore anything the refill sets.
    m_syncing = true;
    for (int slot = 1; slot <= 4; ++slot) {
        for (size_t j = 0; j < kSlotLists[static_cast<size_t>(slot)]; ++j) {
            QComboBox* c = list(slot, static_cast<int>(j));
            c->clear();
            for (const CasmItem& it : m_asm.defs().list(slot, static_cast<int>(j))) c->addItem(q(it.text));
            // Index -1 means nothing is chosen, matching what load() leaves in the model.
            c->setCurrentIndex(-1);
        }
    }
    m_syncing = false;
}

void AssemblerPanel::syncFromModel() {
    m_syncing = true;
    for (int slot = 1; slot <= 4; ++slot) {
        for (size_t j = 0; j < kSlotLists[static_cast<size_t>(slot)]; ++j) {
            const int field = static_cast<int>(j);
            QComboBox* c = list(slot, field);
            const int k = m_asm.chosen(slot, field);
            // The index is set only when it differs from the model.
            if (c->currentIndex() != k) c->setCurrentIndex(k);
            // Text typed but not confirmed with Enter is replaced by the model's text on every
            // sync.
            if (slot == 1 && (field == 2 || field == 13)) c->setEditText(q(m_asm.typedText(field)));
        }
    }
    for (const ListPlace& p : m_asm.CasArrange()) {
        QComboBox* c = list(p.slot, p.field);
        QLabel* l = label(p.slot, p.field);
        c->setVisible(p.visible);
        l->setVisible(p.visible);
        // Hidden lists and labels keep their old geometry; only visible ones are placed on the
        // list and label rows.
        if (!p.visible) continue;
        place(c, p.left, kListTop, p.width, kListH);
        place(l, p.left, kLabelTop, p.width, 220);
    }
    lblCaNDis->setText(q(m_asm.lblCaNDis));
    cAOld->setText(q(m_ed.cAOld));
    lblCaODis->setText(q(m_ed.lblCaODis));
    const int keep = m_ed.clipIndex;
    cmbClip->clear();
    for (const std::string& e : m_ed.cmbClip) cmbClip->addItem(q(e));
    // The clip list is rebuilt from the editor. The selection survives when its index still
    // exists; otherwise it becomes -1.
    cmbClip->setCurrentIndex(keep < cmbClip->count() ? keep : -1);
    m_syncing = false;
}

EditScope AssemblerPanel::scope() {
    // Each call takes a fresh copy of the code image, so any edit of an earlier scope that
    // edited() did not write back is dropped.
    m_work = m_run.codeImage().bytes();
    return EditScope{m_work, m_run.CmdStartAdr, m_run.SupprNops, m_run.optSiz, m_run.DnLdEnd};
}

void AssemblerPanel::edited(bool changed) {
    if (changed) {
        // The whole image is replaced from offset 0 by the edited copy, and then the code and
        // registers are redrawn.
        m_run.codeImage().replace(0, m_work);
        m_view.dispCode();
        m_view.DispReg();
        // The highlight shows the current instruction's new text.
        if (m_view.cursorShown()) m_view.PutCCursor(m_run.cursorLine());
    }
    // If the editor advanced its row, as movedToNextRow reports, the cursor and the lines follow
    // it even when nothing changed.
    if (m_ed.movedToNextRow()) moveCursorTo(m_ed.row);
    syncFromModel();
}

// What a click on a listing row does once the panel is open: the code is
// marked changed, the lines point at the row, the cursor shows its word.
void AssemblerPanel::moveCursorTo(int row) {
    // Moving the cursor marks the code changed, even when no edit follows.
    m_run.CodeDirty = true;
    m_ed.row = row;
    updateLines();
    m_ed.CasFrmSet(scope());
    syncFromModel();
}

void AssemblerPanel::updateLines() {
    const int top = debugger::kListTop + m_ed.row * debugger::kRowH;
    // The row box spans listing columns 2 to 3, shifted 3 pixels left; ConnectorLines puts its
    // downward leg 4 pixels left of it.
    m_lines->set(geometry(), px(top), px(top + debugger::kRowH), px(debugger::kColX[2]) - 3, px(debugger::kColX[3]) - 3);
    m_lines->setVisible(isVisible());
    // Kept under the frame so that where the lines meet the frame, the frame lies on top.
    m_lines->stackUnder(this);
}

void AssemblerPanel::listingClick(double yTwips) {
    // The row comes from the click's twips as (y - kListTop) / kRowH, truncated and at least 0.
    // For example, a click 2.5 rows below kListTop gives row 2.
    const int row = std::max(0, static_cast<int>((yTwips - debugger::kListTop) / debugger::kRowH));
    if (!isVisible()) {
        // Opening places the frame away from the click: a click above 4000 twips puts its top at
        // 6000, any other at 1000, and its left stays m_left. The model is cleared before the
        // panel shows.
        m_top = yTwips < 4000 ? 6000 : 1000;
        place(this, m_left, m_top, kFrameW, kFrameH);
        m_asm.btnCAClr_Click();
        show();
        raise();
        m_lines->show();
    }
    moveCursorTo(row);
}

void AssemblerPanel::btnCAC_Click() {
    hide();
    m_lines->hide();
}

void AssemblerPanel::mousePressEvent(QMouseEvent* e) {
    // The press point in frame coordinates, kept so a drag keeps the frame at the same offset
    // under the pointer.
    if (e->button() == Qt::LeftButton) m_grab = e->position().toPoint();
    QFrame::mousePressEvent(e);
}

void AssemblerPanel::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    // The new top-left is the old position plus the pointer's move since the press.
    const QPoint to = pos() + e->position().toPoint() - m_grab;
    move(to);
    const double dpi = logicalDpiX();
    // Kept in twips, so a later open keeps the dragged left; listingClick chooses the top again.
    m_left = static_cast<int>(app::pixelsToTwips(to.x(), dpi));
    m_top = static_cast<int>(app::pixelsToTwips(to.y(), dpi));
}

void AssemblerPanel::moveEvent(QMoveEvent* e) {
    QFrame::moveEvent(e);
    // While the frame is shown, the connector lines follow each move.
    if (isVisible()) updateLines();
}

bool AssemblerPanel::eventFilter(QObject* obj, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        for (int slot = 1; slot <= 4; ++slot) {
            if (obj == label(slot, 0)) {
                // A press on a mnemonic label lays out that slot and is consumed; every other
                // event goes on to QFrame.
                m_asm.lblOpc_Click(slot);
                syncFromModel();
                return true;
            }
        }
    }
    return QFrame::eventFilter(obj, e);
}

}  // namespace kiv::assembler
