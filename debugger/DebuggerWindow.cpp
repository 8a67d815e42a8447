/*
 * Draws the debugger window over a DebugRun and forwards the user's actions to it. Every action
 * that may reach the target is dropped while the link is busy, except Break, Abort and the replay
 * buttons. The window implements the DebugView callbacks that draw the listing, the registers and
 * the highlight. Drawing is incremental: a row or a register text is laid out as a QStaticText
 * only when its text changes, changed rows are repainted into a cached pixmap of the listing, and
 * repaints are merged into at most one per 16 ms frame. Mouse clicks select registers (brief help
 * and the entry box), the cursor row and breakpoints.
 */
#include "debugger/DebuggerWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>

#include "app/Twips.h"
#include "assembler/AssemblerPanel.h"
#include "debugger/CommandList.h"
#include "lea/ListingText.h"

namespace kiv::debugger {

namespace {

// The column header stands 180 twips above the first listing row.
constexpr int kHeaderY = kListTop - 180;
constexpr int kRegisterSplit = 2550;  // x below which the mouse points at the registers
const QColor kPurple(0x60, 0x00, 0x60);
const QColor kMnem2(0x80, 0x20, 0x80), kMnem3(0xA0, 0x20, 0x20), kMnem4(0x20, 0x80, 0x20);
const QColor kSplGotoOn(0xF8, 0xE8, 0xFF), kSplGotoOff(0xA0, 0xA0, 0xA0);
const QColor kBreakBand(0xFF, 0xCC, 0xCC), kBreakDot(0xD0, 0x00, 0x00), kCursorFrame(0x60, 0x60, 0xC0);

// Rgb packs red in bits 16..23, green in bits 8..15 and blue in bits 0..7; 0xFF8000 gives (255,
// 128, 0).
QColor rgb(Rgb c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

QString q(const std::string& s) { return QString::fromStdString(s); }

// The strip of program controls at the top of the window: opaque, so the
// listing scrolls away beneath it when a frame keeps it in view.
class ControlStrip final : public QWidget {
public:
    // A child of the window; it keeps the window only for its twip-to-pixel scale.
    ControlStrip(DebuggerWindow& w) : QWidget(&w), m_w(w) { setObjectName("picCtrl"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        // The baseline is the top plus the ascent, so the text's top lands 60 twips down, as
        // drawText places window text.
        p.drawText(m_w.px(120), m_w.px(60) + p.fontMetrics().ascent(), "Program Control");
        p.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    DebuggerWindow& m_w;
};

// A highlight label over a listing column: its caption is the column's own
// text, already laid out for the listing, so a step that moves the
// highlight lays out nothing. It draws where a label draws its text (left,
// centred in its height).
class ExecLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The laid-out text is kept only when it matches the caption; otherwise painting falls back to
    // QLabel. An unchanged caption returns before setText, so the label neither lays itself out
    // again nor gets measured again; the width is the advance plus both margins plus 2 pixels.
    void showCaption(const QString& caption, const QStaticText* laidOut) {
        m_laidOut = laidOut && laidOut->text() == caption ? *laidOut : QStaticText();
        if (text() == caption) return;
        setText(caption);
        m_textWidth = fontMetrics().horizontalAdvance(caption) + 2 * margin() + 2;
    }
    // What the caption needs, measured when it changes, not at every step.
    int textWidth() const { return m_textWidth; }

protected:
    void paintEvent(QPaintEvent* e) override {
        // No matching laid-out text, for example when the row has no column for this label, means
        // plain label painting.
        if (m_laidOut.text().isEmpty() || m_laidOut.text() != text()) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter p(this);
        drawFrame(&p);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        const QRectF r = contentsRect();
        // The text is centred vertically: a 20 px contents rectangle and a 14 px font height put
        // it 3 px below the top.
        p.drawStaticText(QPointF(r.left(), r.top() + (r.height() - QFontMetricsF(font()).height()) / 2), m_laidOut);
    }

private:
    QStaticText m_laidOut;
    int m_textWidth = 0;
};

}  // namespace

// The controls are built before setView hands the window to the model, because the model's
// callbacks (controlsChanged, PutCCursor) touch them. The command list and the enabled states are
// then read once from the model.
DebuggerWindow::DebuggerWindow(DebugRun& run, UiPort& ui, const std::array<uint8_t, 1024>& LeaCodeImg,
                               const link::LeaCmdTable& labels, const std::string& casmDefPath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_run(run), m_ui(ui), m_code(LeaCodeImg), m_labels(labels) {
    setObjectName("frmDeb");
    setWindowTitle("LeaDebug");
    setMouseTracking(true);
    // A narrow face: the register labels get 390 twips before their values.
    QFont f("DejaVu Sans Condensed");
    f.setStretch(QFont::Condensed);
    // The font's pixel size comes from 150 twips and is never below 8 px.
    f.setPixelSize(std::max(8, px(150)));
    setFont(f);
    // The window is fixed in size: 240 twips past the last column stop kColX[10], and 240 twips
    // below the last listing row.
    setFixedSize(px(kColX[10] + 240), px(kListTop + kListRows * kRowH + 240));
    buildControls();
    m_asmPanel = new assembler::AssemblerPanel(m_run, *this, m_ui, this);
    m_asmPanel->loadDefinitions(casmDefPath);
    m_run.setView(this);
    refreshCommandList();
    controlsChanged();
}

// Every geometry in this file is given in twips and converted here at the window's logical DPI.
int DebuggerWindow::px(double twips) const { return app::twipsToPixels(twips, logicalDpiX()); }

void DebuggerWindow::place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(px(left), px(top), px(width), px(height));
}

void DebuggerWindow::buildControls() {
    // The strip ends on the line below the controls; the strip's own
    // coordinates are the window's while it stands at the top.
    m_strip = new ControlStrip(*this);
    // The strip ends 210 twips above the listing, plus one pixel so that its separator line, drawn
    // at height - 1, stays inside it.
    m_strip->setGeometry(0, 0, width(), px(kListTop - 210) + 1);
    QWidget* strip = m_strip;
    // `b` is taken by reference so the member pointer is set; every button is 220 twips high and a
    // child of the strip.
    auto button = [this, strip](QPushButton*& b, const char* name, const char* caption, int left, int top, int width) {
        b = new QPushButton(caption, strip);
        b->setObjectName(name);
        place(b, left, top, width, 220);
    };
    cmbSelCmd = new QComboBox(strip);
    cmbSelCmd->setObjectName("cmbSelCmd");
    place(cmbSelCmd, 120, 230, 2300, 220);
    chkSupprNops = new QCheckBox("Suppress NOPs", strip);
    chkSupprNops->setObjectName("chkSupprNops");
    place(chkSupprNops, 2500, 230, 1600, 220);
    for (int k = 0; k < 4; ++k) {
        optSiz[k] = new QRadioButton(QString::number(k + 1), strip);
        optSiz[k]->setObjectName(QString("optSiz%1").arg(k));
        place(optSiz[k], 4200 + 450 * k, 230, 450, 220);
        // Only the button turning on writes optSiz, so the one turning off in the same switch
        // never overwrites it.
        connect(optSiz[k], &QRadioButton::toggled, this, [this, k](bool on) {
            if (on) m_run.optSiz = k;
        });
    }
    // The model's value is clamped to 0..3 before indexing, so any value checks a button; toggled
    // then writes the same index back.
    optSiz[static_cast<size_t>(std::clamp(m_run.optSiz, 0, 3))]->setChecked(true);
    button(btnSplRewStp, "btnSplRewStp", "Rewind History (in spool file)", 6200, 230, 2900);
    button(btnSplFwd, "btnSplFwd", "History Forward (in spool file)", 9200, 230, 2900);
    txtSplGoto = new QLineEdit(strip);
    txtSplGoto->setObjectName("txtSplGoto");
    place(txtSplGoto, 12200, 230, 1000, 220);

    button(btnStart, "btnStart", "Start", 120, 460, 900);
    button(btnStep, "btnStep", "Step", 1080, 460, 900);
    button(btnNumStep, "btnNumStep", "Multi-Step", 2040, 460, 1200);
    txtCnt = new QLineEdit("10", strip);
    txtCnt->setObjectName("txtCnt");
    place(txtCnt, 3300, 460, 600, 220);
    button(btnBrk, "btnBrk", "Break", 3960, 460, 900);
    button(btnRun, "btnRun", "Run", 4920, 460, 900);
    button(btnAbrt, "btnAbrt", "Abort", 5880, 460, 900);
    button(btnCondStp, "btnCondStp", "Cond. Step", 6840, 460, 1200);
    button(btnClr, "btnClr", "Clear Registers", 8100, 460, 1700);
    lblState = new QLabel(strip);
    lblState->setObjectName("lblState");
    place(lblState, 9900, 460, 3600, 220);
    lblState->hide();
    lblLink = new QLabel(this);
    lblLink->setObjectName("lblLink");
    // The link line sits on the window below the listing, not on the strip.
    place(lblLink, 120, kListTop + kListRows * kRowH + 20, 9000, 200);
    // Polled: the link is busy inside waits the window does not see begin.
    auto* linkTimer = new QTimer(this);
    connect(linkTimer, &QTimer::timeout, this, &DebuggerWindow::showLinkState);
    // Polled every 100 ms; showLinkState sets the text only when it differs, so an idle poll costs
    // no repaint.
    linkTimer->start(100);
    showLinkState();

    // Keys as debuggers have them; each button's tool tip names its key.
    const struct {
        QPushButton* b;
        QKeySequence key;
        const char* tip;
    } keys[] = {
        {btnStart, QKeySequence(Qt::Key_F5), "Start the debug run of the selected command (F5)"},
        {btnStep, QKeySequence(Qt::Key_F10), "Execute one LEA instruction and show the registers (F10)"},
        {btnNumStep, QKeySequence(Qt::Key_F11), "Execute as many listing lines as the box says (F11)"},
        {btnBrk, QKeySequence(Qt::Key_Pause), "Stop a running Multi-Step after its current step (Pause or Ctrl+B)"},
        {btnRun, QKeySequence(Qt::CTRL | Qt::Key_F5), "Run the selected command at full speed (Ctrl+F5)"},
        {btnAbrt, QKeySequence(Qt::SHIFT | Qt::Key_F5), "End the debug run (Shift+F5)"},
        {btnCondStp, QKeySequence(Qt::Key_F8),
         "Step on to the next breakpoint or the command's end (F8); F9 or a click on a row's address sets a "
         "breakpoint, Ctrl+F10 steps to the clicked row"},
    };
    // A key clicks its button, so it reaches the model through the same clicked handlers and
    // hold-off checks as a mouse click.
    for (const auto& k : keys) {
        k.b->setShortcut(k.key);
        k.b->setToolTip(k.tip);
    }
    // Breakpoints and run to cursor act on the row last clicked in the listing.
    auto* toggle = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(toggle, &QShortcut::activated, this, &DebuggerWindow::toggleBreakpointAtCursor);
    auto* runTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10), this);
    connect(runTo, &QShortcut::activated, this, &DebuggerWindow::runToCursor);
    auto* altBreak = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    // A QShortcut fires whatever the button's state, so Ctrl+B clicks Break only while Break is
    // enabled.
    connect(altBreak, &QShortcut::activated, btnBrk, [this] {
        if (btnBrk->isEnabled()) btnBrk->click();
    });
    btnClr->setToolTip("Clear the LEA registers shown (the PC stays); the target gets them with the next step");
    btnSplRewStp->setToolTip("Go one record back in the spool file's history");
    btnSplFwd->setToolTip("Go one record forward in the spool file's history");
    txtSplGoto->setToolTip("Record count to go to in the spool file (Enter)");
    txtCnt->setToolTip("Listing lines for Multi-Step");
    cmbSelCmd->setToolTip("The LEA command to debug");
    chkSupprNops->setToolTip("Hide the filler NOPs of expanded code");
    for (int k = 0; k < 4; ++k)
        optSiz[k]->setToolTip(QString("Bytes of changed code downloaded at Start: %1").arg(QList<int>{128, 256, 368, 512}[k]));

    lblDisHline = new QLabel(this);  // holds the header line; the header itself is drawn
    lblDisHline->setObjectName("lblDisHline");
    lblDisHline->hide();
    lblSelHlp = new QLabel(this);
    lblSelHlp->setObjectName("lblSelHlp");
    // Shows the name of the register under the pointer (see pointAt).
    place(lblSelHlp, 1200, kListTop + 5 * kRowH, 1300, kRowH);
    lblBrief = new QLabel(this);
    lblBrief->setObjectName("lblBrief");
    lblBrief->setWordWrap(true);
    lblBrief->setAutoFillBackground(true);
    lblBrief->setStyleSheet("background: #FFFFE0; border: 1px solid #808080;");
    lblBrief->hide();
    txtRegEntry = new QLineEdit(this);
    txtRegEntry->setObjectName("txtRegEntry");
    txtRegEntry->hide();
    // One highlight label per listing column from kColX[3] on, each one row tall and hidden;
    // PutCCursor moves them onto the current row.
    for (size_t k = 0; k < lblExec.size(); ++k) {
        lblExec[k] = new ExecLabel(this);
        lblExec[k]->setObjectName(QString("lblExec%1").arg(k));
        lblExec[k]->setAutoFillBackground(true);
        lblExec[k]->setStyleSheet("background: #FFF080; color: black;");
        place(lblExec[k], kColX[k + 3], kListTop, kColX[k + 4] - kColX[k + 3], kRowH);
        lblExec[k]->hide();
    }

    // eventFilter sees the key presses of these three boxes before the boxes do.
    for (QLineEdit* box : {txtCnt, txtSplGoto, txtRegEntry}) box->installEventFilter(this);

    // Events are processed while the link waits for the target, so a click can arrive
    // mid-operation; holdOff drops it rather than start a second target operation.
    connect(btnStart, &QPushButton::clicked, this, [this] { if (!holdOff()) m_run.btnStart_Click(); });
    connect(btnStep, &QPushButton::clicked, this, [this] { if (!holdOff()) m_run.btnStep_Click(); });
    connect(btnNumStep, &QPushButton::clicked, this, [this] {
        if (!holdOff()) m_run.btnNumStep_Click(txtCnt->text().toStdString());
    });
    // Break and Abort stay live while a multi-step runs.
    connect(btnBrk, &QPushButton::clicked, this, [this] { m_run.btnBrk_Click(); });
    connect(btnAbrt, &QPushButton::clicked, this, [this] { m_run.btnAbrt_Click(); });
    connect(btnRun, &QPushButton::clicked, this, [this] { if (!holdOff()) m_run.btnRun_Click(); });
    connect(btnClr, &QPushButton::clicked, this, [this] { if (!holdOff()) m_run.btnClr_Click(); });
    connect(btnCondStp, &QPushButton::clicked, this, [this] { if (!holdOff()) m_run.btnCondStp_Click(); });
    // The replay moves only through the PC-side images: no target access.
    connect(btnSplFwd, &QPushButton::clicked, this, [this] { m_run.btnSplFwd_Click(); });
    connect(btnSplRewStp, &QPushButton::clicked, this, [this] { m_run.btnSplRewStp_Click(); });
    // activated comes only from a user choice, so refilling the list in refreshCommandList selects
    // nothing. The item data is the start address stored there.
    connect(cmbSelCmd, &QComboBox::activated, this, [this](int index) {
        if (holdOff()) return;
        m_run.cmbSelCmd_Click(static_cast<uint16_t>(cmbSelCmd->itemData(index).toUInt()));
    });
    connect(chkSupprNops, &QCheckBox::clicked, this, [this](bool checked) {
        // QCheckBox has already toggled when clicked arrives, so a refused click puts the box
        // back.
        if (holdOff()) {
            chkSupprNops->setChecked(!checked);
            return;
        }
        m_run.chkSupprNops_Click(checked);
    });
}

// Busy means a target operation of any window, not only of this one.
bool DebuggerWindow::holdOff() const { return m_run.busy(); }

void DebuggerWindow::showLinkState() {
    const std::string_view op = m_run.busyWith();
    // The operation name is taken as Latin-1 text.
    const QString text = op.empty() ? QString("Link: idle")
                                    : "Link: busy with " + QString::fromLatin1(op.data(), static_cast<int>(op.size()));
    if (lblLink && lblLink->text() != text) lblLink->setText(text);
}

// Refills the combo box from the code image and the labels, and reselects the item whose start
// address is the model's CmdStartAdr. When none matches, the combo box keeps its own choice after
// the refill.
void DebuggerWindow::refreshCommandList() {
    cmbSelCmd->clear();
    int current = -1;
    for (const CommandItem& it : commandList(m_code, m_labels, m_run.CmdStartAdr)) {
        if (it.startAdr == m_run.CmdStartAdr) current = cmbSelCmd->count();
        cmbSelCmd->addItem(q(it.text), QVariant(static_cast<uint>(it.startAdr)));
    }
    if (current >= 0) cmbSelCmd->setCurrentIndex(current);
}

// ---- The listing ----

void DebuggerWindow::showListing(const Listing& listing) {
    // Insert and Delete move breakpoints, and a click moves the cursor row:
    // the marks lie under the rows, so the listing is drawn anew.
    if (m_run.Breakpoints != m_drawnBreakpoints) m_listingDirty = true;
    // A cursor row past the new listing's end is dropped, for example row 30 when the listing now
    // has 20 rows.
    if (m_cursorRow && static_cast<size_t>(*m_cursorRow) >= listing.rows.size()) m_cursorRow.reset();
    // The header text is only held in the hidden label; drawHeader paints the visible header.
    lblDisHline->setText(
        "Badr:Ladr  Opcode  Mnem1    Arg1                     Mnem2    Arg2                Mnem3   Arg3            "
        "Mnem4        Arg4");
    // The markers run across rows: when they move, everything is drawn anew.
    if (listing.endRow != m_listing.endRow || listing.loop1 != m_listing.loop1 || listing.loop2 != m_listing.loop2)
        m_listingDirty = true;
    // Each of the kListRows rows is compared with the text already laid out. Rows past the
    // listing's end compare as empty, so a shorter listing clears them. Only the changed rows are
    // laid out again and queued for the cache.
    QRegion changed;
    for (int r = 0; r < kListRows; ++r) {
        const auto row = static_cast<size_t>(r);
        const std::string& text = row < listing.rows.size() ? listing.rows[row].columnText : std::string();
        if (text == m_rows[row].columnText) continue;
        layoutRow(r, text);
        m_rowsDirty.push_back(r);
        changed += rowBand(r);
    }
    // m_listing is replaced only after the markers were compared against the old one.
    m_listing = listing;
    // A full redraw when breakpoints or markers moved, otherwise only the bands of changed rows,
    // and nothing at all when nothing changed.
    if (m_listingDirty) redrawSoon();
    else if (!changed.isEmpty()) redrawSoon(changed);
}

// Splits the row's text into columns and lays each out once with the window's font at its kColX
// stop. Column 1 is purple, and columns past the tenth are dropped.
void DebuggerWindow::layoutRow(int row, const std::string& columnText) {
    RowDrawing& d = m_rows[static_cast<size_t>(row)];
    d.columnText = columnText;
    d.columns.clear();
    const auto cols = lea::splitColumns(columnText);
    for (size_t n = 0; n < cols.size() && n < 10; ++n) {
        QStaticText t(QString::fromLatin1(cols[n].data(), static_cast<int>(cols[n].size())));
        t.setTextFormat(Qt::PlainText);
        t.setPerformanceHint(QStaticText::AggressiveCaching);
        t.prepare(QTransform(), font());
        d.columns.push_back({px(kColX[n]), n == 1 ? kPurple : QColor(Qt::black), std::move(t)});
    }
}

// A band runs from 360 twips left of the first column, where the marker lines start, to the
// window's right edge. Top and bottom both come from px of twips, so neighbouring bands meet
// without gap or overlap.
QRect DebuggerWindow::rowBand(int row) const {
    const int left = px(kColX[0] - 360), top = px(kListTop + row * kRowH);
    return QRect(left, top, width() - left, px(kListTop + (row + 1) * kRowH) - top);
}

// The warning is keyed by source (S replay, L live), base and image bytes: the same image warns
// once, another image warns again. Either way suppression is switched off in the model and in the
// box.
void DebuggerWindow::suppressionFailed(bool replay, uint16_t base, std::span<const uint8_t> img) {
    std::string key = std::string(replay ? "S" : "L") + std::to_string(base) + ":";
    // The raw image bytes become part of the key.
    key.append(img.begin(), img.end());
    if (key != m_oddWarned) m_ui.message("Opcodes on odd locations; cannot suppress => non suppressed mode");
    m_oddWarned = std::move(key);
    m_run.SupprNops = false;
    chkSupprNops->setChecked(false);
}

void DebuggerWindow::dispCode() {
    // The listing is built over the live code image at kCodeRamBase for the selected command.
    Listing l = buildListing(m_code, kCodeRamBase, m_run.CmdStartAdr, m_run.CmdStartAdr, m_run.SupprNops);
    if (l.suppressionFailed) suppressionFailed(false, m_run.CmdStartAdr, m_code);
    showListing(l);
}

void DebuggerWindow::dispSplCode() {
    const spool::SpoolReplay& r = m_run.Replay;
    // The replayed image starts at the spool's own code base, and its markers
    // are looked for from there: the selected command may be another.
    Listing l = buildListing(r.SplCodeImg, r.SplBase, r.SplBase, r.SplBase, m_run.SupprNops);
    if (l.suppressionFailed) suppressionFailed(true, r.SplBase, r.SplCodeImg);
    showListing(l);
}

// A missing or out-of-range row gives no captions, so every label is hidden and cleared.
void DebuggerWindow::PutCCursor(std::optional<int> row) {
    std::vector<std::string> captions;
    if (row && *row >= 0 && static_cast<size_t>(*row) < m_listing.rows.size())
        captions = cursorCaptions(m_listing.rows[static_cast<size_t>(*row)].columnText);
    // Only the labels whose caption or place changed are touched: a step
    // moves the highlight, and each label set anew lays itself out again.
    for (size_t k = 0; k < lblExec.size(); ++k) {
        auto* l = static_cast<ExecLabel*>(lblExec[k]);
        const QString caption = k < captions.size() ? q(captions[k]) : QString();
        if (caption.isEmpty()) {
            if (l->isVisible()) l->hide();
            if (!l->text().isEmpty()) l->clear();
            continue;
        }
        // Captions are only non-empty for a valid row, so *row can be used here.
        const auto& columns = m_rows[static_cast<size_t>(*row)].columns;
        // The column's laid-out text is passed on only when the row has a column k + 3.
        l->showCaption(caption, k + 3 < columns.size() ? &columns[k + 3].text : nullptr);
        // A text longer than its column (a single-slot instruction's operands
        // run on) keeps the label as wide as the text, as the row draws it.
        const int columnWidth = px(kColX[k + 4] - kColX[k + 3]);
        // A 600-twip column is 40 px at 96 dpi; a caption needing 55 px makes the label 55 px
        // wide.
        l->setGeometry(px(kColX[k + 3]), px(kListTop + *row * kRowH), std::max(columnWidth, l->textWidth()), px(kRowH));
        if (!l->isVisible()) l->show();
    }
}

// The first highlight label stands for the whole highlight.
bool DebuggerWindow::cursorShown() const { return lblExec[0]->isVisible(); }

// ---- Breakpoints and the cursor row ----

std::optional<int> DebuggerWindow::rowAt(double y) const {
    // y is in twips; kListTop + 2.5 rows gives row 2. A y above the listing, or past its rows,
    // gives none.
    if (y < kListTop) return std::nullopt;
    const auto row = static_cast<size_t>((y - kListTop) / kRowH);
    if (row >= m_listing.rows.size()) return std::nullopt;
    return static_cast<int>(row);
}

// Breakpoint marks lie under the row texts, so the whole cached listing is drawn anew.
void DebuggerWindow::breakpointsChanged() {
    m_listingDirty = true;
    redrawSoon();
}

// F9 acts on the row last clicked; the listing is redrawn only when the model accepted the toggle.
void DebuggerWindow::toggleBreakpointAtCursor() {
    if (!m_cursorRow || static_cast<size_t>(*m_cursorRow) >= m_listing.rows.size()) return;
    if (m_run.toggleBreakpoint(m_listing.rows[static_cast<size_t>(*m_cursorRow)].byteAdr)) breakpointsChanged();
}

void DebuggerWindow::runToCursor() {
    // Run to cursor works only while Cond. Step is enabled and the link is idle.
    if (!btnCondStp->isEnabled() || holdOff()) return;
    if (!m_cursorRow || static_cast<size_t>(*m_cursorRow) >= m_listing.rows.size()) {
        m_ui.message("Run to cursor: click the listing row to run to first");
        return;
    }
    m_run.runTo(m_listing.rows[static_cast<size_t>(*m_cursorRow)].byteAdr);
}

bool DebuggerWindow::assemblerVisible() const { return m_asmPanel && m_asmPanel->isVisible(); }

// ---- The registers ----

void DebuggerWindow::DispReg() {
    // Values that differ from the previous images are drawn red. markRegsShown then makes the
    // current images the previous ones, so the next step compares against what is shown now.
    showRegisters(regTexts(m_run.LeaPerRegs, m_run.LeaRegBuf, m_run.LeaPerPrev, m_run.LeaRegPrev), Qt::red);
    m_run.markRegsShown();
}

void DebuggerWindow::DispSpl() {
    const spool::SpoolReplay& r = m_run.Replay;
    // A replay uses its own highlight colour for changed values.
    showRegisters(regTexts(r.SplPerRegs, r.SplRegBuf, r.SplPerPrev, r.SplRegPrev), rgb(r.SplHiColor));
}

// Each text is laid out when it changes and repainted when its text or
// colour changed; the rest of the grid keeps its pixels.
void DebuggerWindow::showRegisters(std::vector<RegText> texts, QColor changedColor) {
    m_changedColor = changedColor;
    QRegion dirty;
    for (size_t i = 0; i < texts.size(); ++i) {
        const RegText& t = texts[i];
        const QColor color = t.changed ? changedColor : rgb(t.color);
        // An existing entry is compared by position, text and colour; an unchanged one is skipped,
        // and a changed one dirties its old rectangle so shorter text leaves no pixels behind. A
        // new entry gets a fresh plain-text layout.
        if (i < m_regDrawn.size()) {
            const RegDrawing& was = m_regDrawn[i];
            if (was.text.x == t.x && was.text.row == t.row && was.text.text == t.text && was.color == color) continue;
            dirty += was.rect;
        } else {
            m_regDrawn.emplace_back();
            m_regDrawn.back().layout.setTextFormat(Qt::PlainText);
            m_regDrawn.back().layout.setPerformanceHint(QStaticText::AggressiveCaching);
        }
        RegDrawing& d = m_regDrawn[i];
        // The layout is prepared again only when its text changed, or while it is still empty.
        if (d.layout.text() != q(t.text) || d.layout.text().isEmpty()) {
            d.layout.setText(q(t.text));
            d.layout.prepare(QTransform(), font());
        }
        d.text = t;
        d.color = color;
        // Antialiased glyphs may reach a pixel or two past the text's box.
        d.rect = QRect(QPoint(px(t.x), px(kGridTop + t.row * kGridRowH)), d.layout.size().toSize()).adjusted(-2, -2, 2, 2);
        dirty += d.rect;
    }
    // Texts that disappeared dirty their old rectangles so the pixels get erased, and then the
    // list is trimmed.
    for (size_t i = texts.size(); i < m_regDrawn.size(); ++i) dirty += m_regDrawn[i].rect;
    m_regDrawn.resize(texts.size());
    m_regTexts = std::move(texts);
    if (!dirty.isEmpty()) redrawSoon(dirty);
}

// ---- State and controls ----

void DebuggerWindow::showState(const std::optional<std::string>& caption) {
    // No caption hides the label; any caption, even an empty string, shows it.
    lblState->setText(caption ? q(*caption) : QString());
    lblState->setVisible(caption.has_value());
    lblState->update();  // painted with the next frame, with the rest of a step's redraw
}

// Copies every enabled flag from the model. It also syncs the NOP box with SupprNops, which the
// model or a failed suppression may have changed.
void DebuggerWindow::controlsChanged() {
    const DebugControls& c = m_run.controls();
    btnStart->setEnabled(c.btnStart);
    btnRun->setEnabled(c.btnRun);
    btnClr->setEnabled(c.btnClr);
    btnCondStp->setEnabled(c.btnCondStp);
    cmbSelCmd->setEnabled(c.cmbSelCmd);
    btnStep->setEnabled(c.btnStep);
    btnNumStep->setEnabled(c.btnNumStep);
    btnAbrt->setEnabled(c.btnAbrt);
    btnBrk->setEnabled(c.btnBrk);
    btnSplRewStp->setEnabled(c.btnSplRewStp);
    btnSplFwd->setEnabled(c.btnSplFwd);
    txtSplGoto->setEnabled(c.txtSplGoto);
    chkSupprNops->setChecked(m_run.SupprNops);
    QPalette pal = txtSplGoto->palette();
    // The go-to box's background shows whether it is enabled.
    pal.setColor(QPalette::Base, c.txtSplGoto ? kSplGotoOn : kSplGotoOff);
    txtSplGoto->setPalette(pal);
}

// ---- Drawing ----

void DebuggerWindow::drawText(QPainter& p, double x, double y, const QString& text, QColor color) {
    p.setPen(color);
    // y names the text's top in twips; the baseline is placed an ascent below it.
    p.drawText(px(x), px(y) + p.fontMetrics().ascent(), text);
}

// The breakpoint's band and dot and the cursor row's frame, under the row's
// texts.
void DebuggerWindow::drawRowMarks(QPainter& p, int row) {
    // Breakpoints are read from m_drawnBreakpoints, the copy taken at the last full rebuild. A
    // band from 150 twips left of the first column to 60 twips short of column 3, and a red dot at
    // least 4 px wide, mark the row.
    const auto r = static_cast<size_t>(row);
    if (r >= m_listing.rows.size()) return;
    const int h = px(kRowH);
    const int y = px(kListTop + static_cast<double>(r) * kRowH);
    if (m_drawnBreakpoints.count(m_listing.rows[r].byteAdr)) {
        p.fillRect(QRect(px(kColX[0] - 150), y, px(kColX[3] - 60) - px(kColX[0] - 150), h), kBreakBand);
        p.setPen(Qt::NoPen);
        p.setBrush(kBreakDot);
        const int d = std::max(4, px(100));
        p.drawEllipse(px(kColX[0] - 130), y + (h - d) / 2, d, d);
        p.setBrush(Qt::NoBrush);
    }
    // The cursor frame spans every column; the 1 px inset keeps its right and bottom edges inside
    // the row's band.
    if (m_cursorRow == row) {
        p.setPen(kCursorFrame);
        p.drawRect(px(kColX[0] - 150), y, px(kColX[10]) - px(kColX[0] - 150) - 1, h - 1);
    }
}

// "Program Control" and the line below the controls are the strip's.
void DebuggerWindow::drawHeader(QPainter& p) {
    drawText(p, 120, kHeaderY, "Cmd Source Registers", Qt::black);
    drawText(p, 120, kListTop + 900, "Lea Registers", Qt::black);
    drawText(p, kColX[0], kHeaderY, "Badr:Ladr  Opcode  Mnem1    Arg1", Qt::black);
    drawText(p, kColX[5], kHeaderY, "Mnem2    Arg2", kMnem2);
    drawText(p, kColX[6], kHeaderY, "Mnem3   Arg3", kMnem3);
    drawText(p, kColX[8], kHeaderY, "Mnem4        Arg4", kMnem4);
}

void DebuggerWindow::drawListingRows(QPainter& p, int first, int last) {
    // first and last are clamped to the listing rows, so updateListingCache may pass r - 1 and r +
    // 1 at the edges.
    for (int r = std::max(first, 0); r <= std::min(last, kListRows - 1); ++r) {
        drawRowMarks(p, r);
        const int y = px(kListTop + r * kRowH);
        for (const ColumnDrawing& c : m_rows[static_cast<size_t>(r)].columns) {
            p.setPen(c.color);
            p.drawStaticText(c.x, y, c.text);
        }
    }
}

void DebuggerWindow::drawMarkers(QPainter& p) {
    auto rowY = [this](double rowPos) { return px(kListTop + rowPos * kRowH); };
    // The command's end is a red line from 360 twips left of the first column to it, on the top
    // edge of endRow.
    if (m_listing.endRow) {
        p.setPen(Qt::red);
        p.drawLine(px(kColX[0] - 360), rowY(*m_listing.endRow), px(kColX[0]), rowY(*m_listing.endRow));
    }
    // A loop marker is a bracket: lines from its x to the first column at its loop, start and end
    // rows, joined by a vertical line from start to end.
    for (const auto& [marker, color] : {std::pair{m_listing.loop1, QColor(Qt::blue)},
                                        std::pair{m_listing.loop2, QColor(Qt::magenta)}}) {
        if (!marker) continue;
        p.setPen(color);
        const int x0 = px(marker->x), x1 = px(kColX[0]);
        p.drawLine(x0, rowY(marker->loopRow), x1, rowY(marker->loopRow));
        p.drawLine(x0, rowY(marker->startRow), x1, rowY(marker->startRow));
        p.drawLine(x0, rowY(marker->endRow), x1, rowY(marker->endRow));
        p.drawLine(x0, rowY(marker->startRow), x0, rowY(marker->endRow));
    }
}

void DebuggerWindow::drawListing(QPainter& p) {
    drawHeader(p);
    drawListingRows(p, 0, kListRows - 1);
    drawMarkers(p);
}

// A row drawn anew is drawn as the whole listing would draw its band: the
// band cleared, whatever of the header and the rows next to it reaches into
// it, the row, the markers.
void DebuggerWindow::updateListingCache() {
    // The cache is kept at device-pixel resolution. It is rebuilt whole when marked dirty or when
    // the window size or pixel ratio changed, and only then is the model's breakpoint set copied
    // for drawRowMarks.
    const qreal ratio = devicePixelRatioF();
    if (m_listingDirty || m_listingCache.size() != size() * ratio) {
        m_listingCache = QPixmap(size() * ratio);
        m_listingCache.setDevicePixelRatio(ratio);
        m_listingCache.fill(Qt::white);
        QPainter cache(&m_listingCache);
        cache.setFont(font());
        m_drawnBreakpoints = m_run.Breakpoints;
        drawListing(cache);
        m_listingDirty = false;
        m_rowsDirty.clear();
        return;
    }
    if (m_rowsDirty.empty()) return;
    QPainter cache(&m_listingCache);
    cache.setFont(font());
    // Each dirty row is redrawn clipped to its band: the band cleared, the header for row 0, the
    // neighbouring rows whose marks or text may reach in, then the markers, which cross rows.
    for (int r : m_rowsDirty) {
        const QRect band = rowBand(r);
        cache.setClipRect(band);
        cache.fillRect(band, Qt::white);
        if (r == 0) drawHeader(cache);
        drawListingRows(cache, r - 1, r + 1);
        drawMarkers(cache);
    }
    m_rowsDirty.clear();
}

// Areas pile up in m_redrawArea, and an empty area means the whole window. When 16 ms have passed
// since the last paint the update is issued now; otherwise a single-shot timer issues it for the
// rest of the frame (10 ms since the last paint gives 6 ms). While the timer runs, later areas
// join its flush.
void DebuggerWindow::redrawSoon(const QRegion& area) {
    constexpr qint64 kFrameMs = 16;
    m_redrawArea += area.isEmpty() ? QRegion(rect()) : area;
    const auto flush = [this] {
        update(m_redrawArea);
        m_redrawArea = QRegion();
    };
    if (!m_redrawTimer) {
        m_redrawTimer = new QTimer(this);
        m_redrawTimer->setSingleShot(true);
        connect(m_redrawTimer, &QTimer::timeout, this, flush);
    }
    if (m_redrawTimer->isActive()) return;
    // Before any paint, a whole frame counts as passed.
    const qint64 since = m_lastPaint.isValid() ? m_lastPaint.elapsed() : kFrameMs;
    if (since >= kFrameMs) flush();
    else m_redrawTimer->start(static_cast<int>(kFrameMs - since));
}

// Restarts the frame clock, brings the cache up to date and blits it whole. Register texts are
// drawn on top only where they meet the repaint region.
void DebuggerWindow::paintEvent(QPaintEvent* e) {
    m_lastPaint.start();
    updateListingCache();
    QPainter p(this);
    p.drawPixmap(0, 0, m_listingCache);
    p.setFont(font());
    for (const RegDrawing& d : m_regDrawn) {
        if (!e->region().intersects(d.rect)) continue;
        p.setPen(d.color);
        p.drawStaticText(px(d.text.x), px(kGridTop + d.text.row * kGridRowH), d.layout);
    }
}

// ---- Pointing and editing the registers ----

// The register under the pointer, as the pointer's last position says; a
// press or release carries its position too, so a click selects even without
// a move before it.
int DebuggerWindow::pointAt(QMouseEvent* e) {
    // The pointer's pixels become twips for regSelectionAt. A selection of -1, or one past
    // Defs.count, clears the name label; the x in twips is returned for the click handlers.
    const double dpi = logicalDpiX();
    const int x = static_cast<int>(app::pixelsToTwips(e->position().x(), dpi));
    const int y = static_cast<int>(app::pixelsToTwips(e->position().y(), dpi));
    m_run.SelReg = regSelectionAt(x, y);
    const bool known = m_run.SelReg >= 0 && static_cast<size_t>(m_run.SelReg) < m_run.Defs.count;
    lblSelHlp->setText(known ? q(m_run.Defs.entries[static_cast<size_t>(m_run.SelReg)].name) : QString());
    return x;
}

void DebuggerWindow::mouseMoveEvent(QMouseEvent* e) { pointAt(e); }

void DebuggerWindow::mousePressEvent(QMouseEvent* e) {
    const int x = pointAt(e);
    // Clicks right of the register split leave the brief help as it is.
    if (x >= kRegisterSplit) return;
    const int sel = m_run.SelReg;
    if (sel < 0 || static_cast<size_t>(sel) >= m_run.Defs.count ||
        m_run.Defs.entries[static_cast<size_t>(sel)].brief.empty()) {
        lblBrief->hide();
        return;
    }
    const RegDef& d = m_run.Defs.entries[static_cast<size_t>(sel)];
    lblBrief->setText(q(d.name + ":\r\n" + d.brief));
    // Two registers share a grid row, so selection 7 puts the help at grid row 3, beside the
    // registers.
    place(lblBrief, kRegisterSplit, (sel / 2) * kGridRowH + kGridTop, 3600, 2 * kRowH + 120);
    lblBrief->show();
    lblBrief->raise();
}

// A release first closes any open entry box. Listing rows react only to the left button at or
// right of the first column.
void DebuggerWindow::mouseReleaseEvent(QMouseEvent* e) {
    txtRegEntry->hide();
    const int x = pointAt(e);
    // A click on a listing row makes it the cursor row; on the address
    // columns it also sets or clears that row's breakpoint.
    const auto row = x >= kColX[0] ? rowAt(app::pixelsToTwips(e->position().y(), logicalDpiX())) : std::nullopt;
    if (row && e->button() == Qt::LeftButton) {
        m_cursorRow = row;
        // The address columns, left of kColX[2], also toggle the breakpoint; any row click
        // redraws, since the cursor frame moves.
        if (x < kColX[2]) m_run.toggleBreakpoint(m_listing.rows[static_cast<size_t>(*row)].byteAdr);
        breakpointsChanged();
    }
    // The opcode column opens the assembler panel at the row.
    if (x >= kColX[2] && x < kColX[3] && e->button() == Qt::LeftButton) {
        if (!holdOff()) m_asmPanel->listingClick(app::pixelsToTwips(e->position().y(), logicalDpiX()));
        return;
    }
    if (x >= kRegisterSplit) return;
    // No box is returned for a selection that cannot be edited, and then nothing opens.
    const auto box = entryBoxFor(m_run.Defs, m_run.SelReg);
    if (!box) return;
    // SelReg follows the pointer, so the entry being edited is kept apart for Enter.
    m_entryReg = m_run.SelReg;
    place(txtRegEntry, box->left, box->top, box->width, kRowH + 40);
    txtRegEntry->clear();
    txtRegEntry->show();
    txtRegEntry->raise();
    txtRegEntry->setFocus();
}

void DebuggerWindow::onRegEntryKey(QKeyEvent* key) {
    // Esc closes the box and the help without storing anything.
    if (key->key() == Qt::Key_Escape) {
        txtRegEntry->hide();
        lblBrief->hide();
        return;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // While the link is busy the entry is not stored; the box closes either way, so the typed
        // value is lost.
        if (!holdOff()) m_run.enterRegister(m_entryReg, txtRegEntry->text().toStdString());
        txtRegEntry->hide();
        lblBrief->hide();
        return;
    }
    // "`" and "a".."f" are typed as their upper-case forms.
    const QString t = key->text();
    // Keys 0x60..0x66 are inserted as regEntryKey maps them; eventFilter consumes the original
    // press, so only the mapped character appears.
    if (t.size() == 1 && t[0].unicode() >= 0x60 && t[0].unicode() <= 0x66) {
        txtRegEntry->insert(QString(QChar(regEntryKey(static_cast<char>(t[0].unicode())))));
    }
}

bool DebuggerWindow::eventFilter(QObject* obj, QEvent* e) {
    // Only key presses are filtered; everything else takes the normal path.
    if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(obj, e);
    auto* key = static_cast<QKeyEvent*>(e);
    const bool enterOrEsc = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
    if (obj == txtRegEntry) {
        const QString t = key->text();
        const bool mapped = t.size() == 1 && t[0].unicode() >= 0x60 && t[0].unicode() <= 0x66;
        // Other keys in the entry box reach it unchanged.
        if (!enterOrEsc && !mapped) return false;
        onRegEntryKey(key);
        return true;
    }
    // The count box and the go-to box swallow Enter and Esc; Enter in the
    // go-to box moves the replay.
    if (obj == txtSplGoto && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        m_run.txtSplGoto_Enter(txtSplGoto->text().toStdString());
    }
    // Enter and Esc are consumed in the count box and the go-to box; in the go-to box Enter has
    // already moved the replay. Other boxes get their keys.
    return enterOrEsc && (obj == txtCnt || obj == txtSplGoto);
}

void DebuggerWindow::closeEvent(QCloseEvent* e) {
    // closed is emitted before the default handling; the host then aborts an open run and tells
    // the model.
    emit closed();
    QWidget::closeEvent(e);
}

}  // namespace kiv::debugger
