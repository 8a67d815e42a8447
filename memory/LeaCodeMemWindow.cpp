/*
 * Shows the LeaCodeMem model in a Qt window and connects it to the rest of the application. The
 * window places its widgets from twip rectangles, forwards clicks and Enter keys to the model's
 * handlers, and paints the RAM grid from ramRows(). As the model's LeaCodeMemView, it redraws when
 * the model calls back. The host owns both the model and the window, gives the model the
 * debugger's run, the ROM uploader, file dialogs and the control window's menu actions, and keeps
 * the model's shown flag in step with the window. The first show() runs formLoad(); later ones
 * only redraw the RAM grid.
 */
#include "memory/LeaCodeMemWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringList>

#include "app/ControlWindow.h"
#include "app/Twips.h"
#include "codefiles/CodeFiles.h"
#include "debugger/DebuggerHost.h"

namespace kiv::memory {

namespace {

// The minimum and initial size in twips; every growth of the window is measured from these. Both
// status rows lie below the grid, which ends at kGridBottom = 3810 + 8 * 240 = 5730.
constexpr int kWidth = 8600, kHeight = 6520;
constexpr int kPendingY = 5800, kStatusY = 6130;
// Blue is used for addresses and for words the target already holds, red for words it has not
// received.
const QColor kBlue(0, 0, 0xC0), kRed(0xFF, 0, 0);

QString q(const std::string& s) { return QString::fromStdString(s); }

// Qt reports the main Return key and the keypad Enter as different keys, so both are accepted.
bool isEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

}  // namespace

// Turns a "text|pattern|text|pattern" filter into Qt's form, e.g. "Dump|*.hex|All|*.*" becomes
// "Dump (*.hex);;All (*.*)". A last part without a pattern is dropped by the k + 1 < size test.
QString qtFilter(std::string_view filter) {
    const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split('|');
    QStringList out;
    for (qsizetype k = 0; k + 1 < parts.size(); k += 2) out << parts[k] + " (" + parts[k + 1] + ")";
    return out.join(";;");
}

// ---- The window ----

LeaCodeMemWindow::LeaCodeMemWindow(LeaCodeMem& model, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(model) {
    setObjectName("frmLCMem");
    setWindowTitle("Lea Code Memory");
    setMouseTracking(true);
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    // The 165-twip font height never goes below 8 pixels, even at low DPI.
    mono.setPixelSize(std::max(8, px(165)));
    setFont(mono);
    // It grows: the ROM list takes the room, the RAM grid moves down with it.
    setMinimumSize(px(kWidth), px(kHeight));
    resize(px(kWidth), px(kHeight));

    // Controls placed below 3000 twips (the RAM half) move down as the window grows taller; the
    // ROM half stays at the top.
    const auto below = [](int y) { return y > 3000 ? Part::Below : Part::Top; };
    const auto label = [this, below](QLabel*& l, const char* name, const char* caption, int x, int y, int w) {
        l = new QLabel(caption, this);
        l->setObjectName(name);
        place(l, x, y, w, 240, below(y));
    };
    const auto button = [this, below](QPushButton*& b, const char* name, const char* caption, int x, int y, int w) {
        b = new QPushButton(caption, this);
        b->setObjectName(name);
        place(b, x, y, w, 280, below(y));
    };
    const auto combo = [this, below](QComboBox*& c, const char* name, int x, int y, int w) {
        c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(true);
        // Typed text is not added to the list, so cmbRamStart keeps its entries at the indexes
        // 0..7 that cmbRamStart_Click takes as block numbers.
        c->setInsertPolicy(QComboBox::NoInsert);
        // Enter in the editable part goes to eventFilter, which passes the typed text to the
        // model.
        c->lineEdit()->installEventFilter(this);
        place(c, x, y, w, 280, below(y));
    };

    label(lblLCR, "lblLCR", "Lea Code ROM", 120, 80, 1900);
    button(btnCopyCode, "btnCopyCode", "Copy2Ram", 2100, 60, 1100);
    button(btnExp2Ram, "btnExp2Ram", "Expand2Ram", 3260, 60, 1250);
    label(lblRomAddr, "lblRomAddr", "Adr:", 4620, 80, 450);
    combo(cmbRomStart, "cmbRomStart", 5100, 60, 3360);
    lstLeaRom = new QListWidget(this);
    lstLeaRom->setObjectName("lstLeaRom");
    // Scrolling by item makes the scroll bar's value a line index, which is what setRomTop and
    // romScrolled exchange.
    lstLeaRom->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    lstLeaRom->setUniformItemSizes(true);
    // Only the ROM list grows in both directions when the window is resized.
    place(lstLeaRom, 120, 400, 8340, 2860, Part::List);

    label(lblLCA, "lblLCA", "Lea Code RAM", 120, 3400, 1700);
    label(lblLRamAdr, "lblLRamAdr", "", 1800, 3400, 900);
    label(lblRamAdr, "lblRamAdr", "Adr:", 2750, 3400, 450);
    combo(cmbRamStart, "cmbRamStart", 3200, 3380, 1250);
    label(lblRamLen, "lblRamLen", "Len:", 4550, 3400, 450);
    combo(cmbCRamLen, "cmbCRamLen", 5000, 3380, 1250);
    button(btnCRamRef, "btnCRamRef", "Refresh", 6360, 3380, 2100);
    // Entry k is block k, the index cmbRamStart_Click receives.
    for (int k = 0; k < 8; ++k) cmbRamStart->addItem(QString("Block_%1").arg(k));
    cmbCRamLen->addItems({"1 Block", "2 Blocks", "3 Blocks", "4 Blocks"});

    txtLRamWr = new QLineEdit(this);
    txtLRamWr->setObjectName("txtLRamWr");
    txtLRamWr->installEventFilter(this);
    txtLRamWr->hide();

    prgUpload = new QProgressBar(this);
    prgUpload->setObjectName("prgUpload");
    // The bar counts bytes of the ROM image; showProgress sets the count parsed from the status
    // text.
    prgUpload->setRange(0, static_cast<int>(link::kLeaRomImgSize));
    place(prgUpload, 120, kStatusY, 3400, 240, Part::Below);
    prgUpload->hide();
    label(lblStatus, "lblStatus", "", 3600, kStatusY, 4860);
    label(lblPending, "lblPending", "", 120, kPendingY, 8340);
    lblPending->setStyleSheet("color: red");

    connect(btnCopyCode, &QPushButton::clicked, this, [this] { m_model.btnCopyCode_Click(); });
    connect(btnExp2Ram, &QPushButton::clicked, this, [this] { m_model.btnExp2Ram_Click(); });
    connect(btnCRamRef, &QPushButton::clicked, this, [this] { m_model.btnCRamRef_Click(); });
    connect(cmbRomStart, &QComboBox::activated, this, [this](int i) { m_model.cmbRomStart_Click(i); });
    // After a pick, the combos show the model's view texts instead of the caption of the picked
    // entry.
    connect(cmbRamStart, &QComboBox::activated, this, [this](int i) {
        m_model.cmbRamStart_Click(i);
        viewTextsChanged();
    });
    connect(cmbCRamLen, &QComboBox::activated, this, [this](int i) {
        m_model.cmbCRamLen_Click(i);
        viewTextsChanged();
    });
    // The user scrolls the listing: its top line is the copy source.
    connect(lstLeaRom->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // While romScrolled moves the list itself, the value changes it causes are not fed back;
        // romScrolled reports the final top line itself.
        if (!m_syncingScroll) m_model.setRomTop(v);
    });
    // While an upload runs, its status text is polled every 100 ms.
    m_progress.setInterval(100);
    connect(&m_progress, &QTimer::timeout, this, [this] { showProgress(); });
    // The model is given the view only after every widget exists, because its callbacks touch
    // them.
    m_model.setView(this);
}

// Both axes are converted with the horizontal logical DPI.
int LeaCodeMemWindow::px(double twips) const { return app::twipsToPixels(twips, logicalDpiX()); }
double LeaCodeMemWindow::tw(double pixels) const { return app::pixelsToTwips(pixels, logicalDpiX()); }

void LeaCodeMemWindow::place(QWidget* w, int left, int top, int width, int height, Part part) {
    // The twip rectangle is kept so that relayout can recompute pixels after every resize; each
    // placed widget is sized at once.
    m_placed.push_back({w, QRect(left, top, width, height), part});
    relayout();
}

void LeaCodeMemWindow::relayout() {
    for (const Placed& p : m_placed) {
        QRect r(px(p.twips.left()), px(p.twips.top()), px(p.twips.width()), px(p.twips.height()));
        // Growth is in pixels and is added after conversion, e.g. the list keeps 8340 x 2860 twips
        // plus m_growX x m_growY pixels.
        if (p.part == Part::List) r.adjust(0, 0, m_growX, m_growY);
        if (p.part == Part::Below) r.translate(0, m_growY);
        p.w->setGeometry(r);
    }
}

void LeaCodeMemWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Clamped at 0, so a window at its minimum size lays out exactly as designed.
    m_growX = std::max(0, width() - px(kWidth));
    m_growY = std::max(0, height() - px(kHeight));
    relayout();
    // The list now shows more lines: the copy source stays the top one.
    m_model.setRomTop(lstLeaRom->verticalScrollBar()->value());
}

void LeaCodeMemWindow::DispLeaRom() {
    cmbRomStart->clear();
    for (const std::string& s : m_model.romPicker()) cmbRomStart->addItem(q(s));
    // The edit text is cleared so a typed address does not stay over the refilled picker.
    cmbRomStart->setEditText("");
    lstLeaRom->clear();
    for (const std::string& l : m_model.romLines()) lstLeaRom->addItem(q(l));
}

void LeaCodeMemWindow::romScrolled() {
    // A top line beyond the list, e.g. before the listing is filled, has no item to scroll to.
    if (m_model.romTop() >= lstLeaRom->count()) return;
    m_syncingScroll = true;
    lstLeaRom->scrollToItem(lstLeaRom->item(m_model.romTop()), QAbstractItemView::PositionAtTop);
    m_syncingScroll = false;
    // Near the end the list cannot bring the line to the top: the line at
    // the top is the one a copy takes.
    m_model.setRomTop(lstLeaRom->verticalScrollBar()->value());
}

void LeaCodeMemWindow::DispLeaRam() {
    // An open edit box is closed on each RAM redraw, so no edit box stays open across a redraw of
    // the grid.
    txtLRamWr->hide();
    lblPending->setText(q(m_model.pendingNote()));
    // Only schedules a repaint; paintEvent reads ramRows() again.
    update();
}

void LeaCodeMemWindow::viewTextsChanged() {
    cmbRamStart->setEditText(q(m_model.ramStartText()));
    cmbCRamLen->setEditText(q(m_model.ramLenText()));
}

void LeaCodeMemWindow::uploadRunning(bool running) {
    if (running) {
        prgUpload->setValue(0);
        prgUpload->show();
        lblStatus->setText("Uploading Rom-Code");
        m_progress.start();
        return;
    }
    m_progress.stop();
    // One last read shows the final status text after the timer has stopped; the label keeps it
    // once the bar is hidden.
    showProgress();
    prgUpload->hide();
}

void LeaCodeMemWindow::showProgress() {
    // Without a host there is no status text to show.
    if (!progressText) return;
    const QString text = q(progressText());
    if (text.isEmpty()) return;
    lblStatus->setText(text);
    // "Loading device's ROM-code: N bytes loaded"
    const QStringList words = text.split(' ');
    // E.g. "...: 4096 bytes loaded" gives "bytes" at index 4, so the bar is set to 4096 from word
    // 3; at > 0 makes sure such a word exists, and a word that is not a number gives 0.
    const qsizetype at = words.indexOf("bytes");
    if (at > 0) prgUpload->setValue(words[at - 1].toInt());
}

void LeaCodeMemWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int ascent = p.fontMetrics().ascent();
    for (const RamRow& row : m_model.ramRows()) {
        // drawText takes the baseline, hence the ascent; the grid moves down with the window's
        // growth like the other Below controls.
        const int y = px(row.y) + m_growY + ascent;
        p.setPen(kBlue);
        p.drawText(px(LeaCodeMem::kAdrX), y, q(row.adr));
        for (size_t k = 0; k < 8; ++k) {
            // Red: not on the target yet.
            p.setPen(row.pending[k] ? kRed : kBlue);
            p.drawText(px(LeaCodeMem::kWordX + LeaCodeMem::kWordDx * static_cast<int>(k)), y, q(row.words[k]));
        }
    }
}

void LeaCodeMemWindow::mouseMoveEvent(QMouseEvent* e) {
    const auto adr = m_model.grid_MouseMove(twX(e->position().x()), twY(e->position().y()));
    // Off the grid, the address label is emptied.
    lblLRamAdr->setText(adr ? q(*adr) : QString());
}

void LeaCodeMemWindow::mouseReleaseEvent(QMouseEvent* e) {
    const auto box = m_model.grid_MouseUp(twX(e->position().x()), twY(e->position().y()));
    if (!box) return;
    txtLRamWr->clear();
    // The box starts 20 twips above the row and is 20 twips taller so its text fits; it is one
    // word column wide and shifted by the growth like the painted grid.
    txtLRamWr->setGeometry(px(box->left), px(box->top - 20) + m_growY, px(LeaCodeMem::kWordDx),
                           px(LeaCodeMem::kRowDy + 20));
    txtLRamWr->show();
    // Focus makes the keys reach eventFilter through txtLRamWr.
    txtLRamWr->setFocus();
}

void LeaCodeMemWindow::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // The host listens for closed to clear the model's shown flag and tell the control model.
    emit closed();
}

bool LeaCodeMemWindow::eventFilter(QObject* obj, QEvent* e) {
    // Only key presses are handled here; every other event goes to the base class.
    if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(obj, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    if (obj == txtLRamWr) {
        if (key->key() == Qt::Key_Escape) {
            txtLRamWr->hide();
            return true;
        }
        if (isEnter(key)) {
            // A refused word leaves the box open for correction; the model has already shown its
            // message.
            if (m_model.txtLRamWr_Enter(txtLRamWr->text().toStdString())) txtLRamWr->hide();
            return true;
        }
        // Other keys edit the text as usual.
        return false;
    }
    if (!isEnter(key)) return false;
    // Enter in a combo takes its text; the combo itself does nothing with it.
    if (obj == cmbRomStart->lineEdit()) {
        m_model.cmbRomStart_Enter(cmbRomStart->currentText().toStdString());
        return true;
    }
    if (obj == cmbRamStart->lineEdit()) {
        m_model.cmbRamStart_Enter(cmbRamStart->currentText().toStdString());
        return true;
    }
    if (obj == cmbCRamLen->lineEdit()) {
        m_model.cmbCRamLen_Enter(cmbCRamLen->currentText().toStdString());
        return true;
    }
    return false;
}

// ---- The host ----

LeaCodeMemHost::LeaCodeMemHost(app::ControlModel& model, app::ControlWindow& control,
                               debugger::DebuggerHost* debugger)
    : m_model(model),
      m_control(control),
      m_mem(model.link(), model.ui(), model.LeaCodeImg, model.LeaRomImg, model.LeaCmdTbl),
      m_win(m_mem) {
    // Without a debugger, refreshDebugger stays empty and the code files use the model's defaults.
    if (debugger) {
        m_mem.setDebugRun(&debugger->run());
        m_mem.refreshDebugger = [debugger] {
            if (debugger->isShown()) debugger->redraw();
        };
    }
    // The upload's progress is read from the splash's action label.
    m_win.progressText = [&model] { return model.splash().lblAction; };
    // AutoRun's Upload ROM Code step is this window's, so it marks the ROM uploaded.
    model.setRomUploader([this] { m_mem.mnuAUpload_Click(); });
    // Returns the chosen path and the index of the chosen filter; the index is found by splitting
    // the same Qt filter string, and 0 is used when Qt's text is not among them.
    askFile = [this](bool save, std::string_view filter) {
        const QString f = qtFilter(filter);
        QString chosen;
        const QString path = save ? QFileDialog::getSaveFileName(&m_control, QString(), QString(), f, &chosen)
                                  : QFileDialog::getOpenFileName(&m_control, QString(), QString(), f, &chosen);
        const qsizetype index = f.split(";;").indexOf(chosen);
        return FileChoice{path.toStdString(), static_cast<size_t>(std::max<qsizetype>(index, 0))};
    };
    QObject::connect(&m_win, &LeaCodeMemWindow::closed, [this] {
        // Once closed, the file range comes from the debugger's selected command instead of the
        // RAM view.
        m_mem.shown = false;
        m_model.windowClosed(app::ViewItem::CodeMem);
    });
    wireMenus();
    model.registerWindow(app::ViewItem::CodeMem, this);
}

LeaCodeMemHost::~LeaCodeMemHost() {
    // Unregisters so the control model no longer reaches this host or its uploader once it is
    // gone.
    m_model.setRomUploader(nullptr);
    m_model.registerWindow(app::ViewItem::CodeMem, nullptr);
}

void LeaCodeMemHost::show() {
    m_win.show();
    m_win.raise();
    m_mem.shown = true;
    // Only the first showing loads (access routines, ROM upload, listing, RAM view); later
    // showings redraw the grid from LeaCodeImg.
    if (!m_mem.loaded()) {
        m_mem.formLoad();
        m_model.enableFind();
    } else {
        m_win.DispLeaRam();
    }
}

void LeaCodeMemHost::hide() {
    m_win.hide();
    m_mem.shown = false;
}

// The control window's items for this window's operations: enabled here,
// as the items of parts not built are disabled there.
void LeaCodeMemHost::wireMenus() {
    const auto wire = [this](const char* name, std::function<void()> handler) {
        QAction* a = m_control.action(name);
        // Actions the control window does not have are skipped.
        if (!a) return;
        a->setEnabled(true);
        // The connection is tied to the window, so it ends when the window is destroyed; after
        // each handler the control window updates its menus.
        QObject::connect(a, &QAction::triggered, &m_win, [this, handler = std::move(handler)] {
            handler();
            m_control.menusChanged();
        });
    };
    wire("mnuAUpload", [this] {
        // The control window is disabled for the duration of the upload.
        m_control.setEnabled(false);
        m_mem.mnuAUpload_Click();
        m_control.setEnabled(true);
    });
    wire("mnuAComp", [this] { m_mem.mnuAComp_Click(); });
    wire("mnuAXpnd", [this] { m_mem.mnuAXpnd_Click(); });
    // A cancelled dialog gives an empty path, which the model treats as cancelled.
    wire("mnuLDump", [this] { m_mem.mnuLDump_Click(askFile(false, codefiles::kHexDumpFilter).path); });
    wire("mnuLLCode", [this] { m_mem.mnuLLCode_Click(askFile(false, codefiles::kBlockCodeFilter).path); });
    wire("mnuSD", [this] { m_mem.mnuSD_Click(savePath(codefiles::kHexDumpFilter)); });
    wire("mnuSW", [this] { m_mem.mnuSW_Click(savePath(codefiles::kWideFilter)); });
}

std::string LeaCodeMemHost::savePath(std::string_view filter) {
    const FileChoice c = askFile(true, filter);
    // An empty path is passed on unchanged; otherwise the chosen filter's extension is applied to
    // it.
    return c.path.empty() ? c.path : codefiles::withFilterExtension(c.path, filter, c.filterIndex);
}

}  // namespace kiv::memory
