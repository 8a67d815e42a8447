/*
 * Builds the main control window: menus, an event log and the VerivEze memory panel, all kept in
 * step with a ControlModel. Controls are laid out in twips and converted to pixels at the window's
 * logical DPI. The model is the state the window reads: each menu action is tied to a model flag
 * when the menus are built, and menusChanged copies those flags back after every click or model
 * report. ControlCanvas draws the VerivEze grid and passes pointer moves and releases to the
 * window, which converts them to twips and asks the model about them. The constructor must build
 * the menus before it registers as the model's view and runs the first change reports, since these
 * read the tables that buildMenus fills.
 */
#include "app/ControlWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QFileDialog>
#include <QMenuBar>
#include <QPainter>
#include <QUrl>

#include <QInputDialog>

#include "app/AboutWindow.h"
#include "app/ActivitySymbol.h"
#include "app/QtLines.h"
#include "app/Remembered.h"
#include "app/Twips.h"

namespace kiv::app {

namespace {

constexpr const char* kCaption = "KIV Spool File Viewer 0.78";
// Number of Mount and Select items built for each target-software list; the scan lists must hold
// at least this many entries.
constexpr int kTargetSwItems = 36;
// Most other-port paths kept in the remembered list, newest first.
constexpr int kOtherPortsKept = 8;

// Items that exist but do nothing, as on the product's own menu.
const std::function<void()> kNoAction = [] {};

// Maps an Ink to its pen colour; any value not named in the switch is drawn black.
QColor inkColor(Ink ink) {
    switch (ink) {
    case Ink::Red: return QColor(255, 0, 0);
    case Ink::Grey: return QColor(0xA0, 0xA0, 0xA0);
    case Ink::Black: break;
    }
    return QColor(0, 0, 0);
}

// Caption prefix of item k of the target-software lists: "&0 " .. "&9 ",
// then "&A " .. "&Z ".
}  // namespace

// The client area: hosts the controls at their twip positions and draws the
// VerivEze grid, whose cells take the pointer and the clicks.
class ControlCanvas final : public QWidget {
public:
    // Mouse tracking is on so that moves with no button held still reach gridMoved and update the
    // selection label.
    explicit ControlCanvas(ControlWindow& w) : QWidget(&w), m_w(w) {
        setObjectName("frmMain");
        setMouseTracking(true);
        m_grid.setStyleHint(QFont::Monospace);
        m_grid.setPointSize(8);
    }

protected:
    // Draws nothing unless the VerivEze view item is checked and the model says the grid is shown.
    // Everything is shifted right by m_veShift, the width the window has beyond its least size, so
    // the grid stays aligned with the right-hand controls.
    void paintEvent(QPaintEvent*) override {
        const ControlModel& m = m_w.m_model;
        if (!m.menus().mnuVQuick.checked) return;
        const VerivEze& ve = m.verivEze();
        if (!ve.shown()) return;
        QPainter p(this);
        p.translate(m_w.m_veShift, 0);
        p.setFont(m_grid);
        const int rowH = m_w.px(VerivEze::kRowDy);
        // Each text is clipped to one row and to the width between the address column and the
        // first cell column.
        const auto text = [&](int x, int y, const std::string& s, Ink ink) {
            p.setPen(inkColor(ink));
            p.drawText(QRect(m_w.px(x), m_w.px(y), m_w.px(VerivEze::kCellX - VerivEze::kAdrX), rowH),
                       Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(s));
        };
        for (int r = 0; r < VerivEze::kRows; ++r) {
            text(VerivEze::kAdrX, VerivEze::cellTop(r), ve.rowAdr()[static_cast<size_t>(r)], Ink::Black);
            for (int c = 0; c < VerivEze::kCols; ++c) {
                // Cells are stored row by row, 16 to a row.
                const VeCell& cell = ve.cells()[static_cast<size_t>(16 * r + c)];
                text(VerivEze::cellLeft(c), VerivEze::cellTop(r), cell.text, cell.ink);
            }
        }
    }
    // The grid shift is taken off before handing on the position, so the model always sees
    // coordinates in the unshifted layout.
    void mouseMoveEvent(QMouseEvent* e) override { m_w.gridMoved(e->position() - QPointF(m_w.m_veShift, 0)); }
    void mouseReleaseEvent(QMouseEvent* e) override { m_w.gridReleased(e->position() - QPointF(m_w.m_veShift, 0)); }
    void resizeEvent(QResizeEvent*) override { m_w.layoutCanvas(); }
    // The preferred size equals the least size set by widthChanged, so adjustSize shrinks the
    // window back to exactly that size.
    QSize sizeHint() const override { return minimumSize(); }

private:
    ControlWindow& m_w;
    // If this family is missing, the monospace style hint set in the constructor lets Qt pick
    // another fixed-pitch font.
    QFont m_grid{"DejaVu Sans Mono"};
};

// Every control is a child of the canvas and is positioned by hand in layoutCanvas; none are
// managed by a layout.
ControlWindow::ControlWindow(ControlModel& model, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_canvas(new ControlCanvas(*this)) {
    setObjectName("frmMain");
    setWindowTitle(kCaption);
    setCentralWidget(m_canvas);

    lblNotif = new QLabel("Notifications", m_canvas);
    lstEvnt = new QListWidget(m_canvas);
    btnNClr = new QPushButton("Clear", m_canvas);
    lblAct = new QLabel(m_canvas);
    lblQView = new QLabel("VerivEze", m_canvas);
    lblMVadr = new QLabel("Adr:", m_canvas);
    txtMVadr = new QLineEdit(m_canvas);
    lblMVlen = new QLabel("Len:", m_canvas);
    txtMVlen = new QLineEdit(m_canvas);
    btnQVRef = new QPushButton("Refresh", m_canvas);
    lblSel = new QLabel(m_canvas);
    txtDispWr = new QLineEdit(m_canvas);
    const std::pair<QWidget*, const char*> names[] = {
        {lblNotif, "lblNotif"}, {lstEvnt, "lstEvnt"},   {btnNClr, "btnNClr"},   {lblAct, "lblAct"},
        {lblQView, "lblQView"}, {lblMVadr, "lblMVadr"}, {txtMVadr, "txtMVadr"}, {lblMVlen, "lblMVlen"},
        {txtMVlen, "txtMVlen"}, {btnQVRef, "btnQVRef"}, {lblSel, "lblSel"},     {txtDispWr, "txtDispWr"}};
    // Gives each control its name, so it can be looked up by that name.
    for (const auto& [w, name] : names) w->setObjectName(name);

    place(lblNotif, 120, 60, 2400, 240);
    lstEvnt->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont symbol("DejaVu Sans");
    symbol.setPointSize(14);
    lblAct->setFont(symbol);
    lblAct->setAlignment(Qt::AlignCenter);
    txtMVadr->setText(QString::fromStdString(m_model.verivEze().txtMVadr));
    txtMVlen->setText(QString::fromStdString(m_model.verivEze().txtMVlen));
    // The cell-entry box stays hidden until a click on a grid cell places and shows it.
    txtDispWr->hide();
    txtDispWr->setMaxLength(8);
    // The filter lets Escape close the entry box and keeps it from leaving the two panel boxes.
    for (QLineEdit* e : {txtMVadr, txtMVlen, txtDispWr}) e->installEventFilter(this);

    connect(btnNClr, &QPushButton::clicked, lstEvnt, &QListWidget::clear);
    connect(btnQVRef, &QPushButton::clicked, this, [this] { refreshVerivEze(); });
    connect(txtMVadr, &QLineEdit::returnPressed, this, [this] { refreshVerivEze(); });
    connect(txtMVlen, &QLineEdit::returnPressed, this, [this] { refreshVerivEze(); });
    connect(txtDispWr, &QLineEdit::returnPressed, this, [this] {
        txtDispWr->hide();
        // The box is hidden before the model gets the text, so anything the model redraws is not
        // covered by it.
        m_model.txtDispWr_Enter(txtDispWr->text().toStdString());
    });

    buildMenus();
    // Both timers only call into the model; neither is started here.
    m_timer1.setInterval(50);
    connect(&m_timer1, &QTimer::timeout, this, [this] { m_model.tick(); });
    m_timer2.setInterval(50);
    m_timer2.setSingleShot(true);
    connect(&m_timer2, &QTimer::timeout, this, [this] { m_model.Timer2_Timer(); });
    // The change reports below read the mirror tables that buildMenus filled and bring the
    // controls, the activity symbol and the window size in line with the model.
    m_model.setView(this);
    menusChanged();
    activityChanged();
    widthChanged();
}

// Unregisters first, so the model makes no more view calls into a window being destroyed.
ControlWindow::~ControlWindow() { m_model.setView(nullptr); }

// Both directions use the horizontal DPI, for vertical sizes as well.
int ControlWindow::px(double twips) const { return twipsToPixels(twips, logicalDpiX()); }
double ControlWindow::tw(double pixels) const { return pixelsToTwips(pixels, logicalDpiX()); }

// Takes a rectangle in twips and does not add m_veShift; callers placing right-panel controls must
// shift them themselves.
void ControlWindow::place(QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(px(x), px(y), px(width), px(height));
}

// Example: a canvas 100 px wider than its least size gives dx = 100, so the log grows by 100 px,
// every right-panel control moves 100 px right, and m_veShift = 100 shifts both the grid painting
// and its hit tests.
void ControlWindow::layoutCanvas() {
    // Left: the event log. Right, beyond 4800 twips: the VerivEze panel,
    // its grid from 300 to 4140 twips, its entry row below. What the window
    // has beyond its least size goes to the log, in both directions.
    const int dx = std::max(0, m_canvas->width() - px(m_model.widthTwips()));
    const int dy = std::max(0, m_canvas->height() - px(kClientHeightTwips));
    m_veShift = dx;
    lstEvnt->setGeometry(px(120), px(300), px(4560) + dx, px(3840) + dy);
    btnNClr->setGeometry(px(120), px(4200) + dy, px(1000), px(330));
    const struct {
        QWidget* w;
        int x, y, width, height;
    } right[] = {{lblAct, 4200, 0, 480, 300},
                 {lblQView, VerivEze::kCellX, 40, 1500, 240},
                 {lblSel, 8400, 40, 1260, 240},
                 {lblMVadr, VerivEze::kAdrX, 4240, 360, 240},
                 {txtMVadr, 5160, 4200, 900, 300},
                 {lblMVlen, 6240, 4240, 420, 240},
                 {txtMVlen, 6660, 4200, 600, 300},
                 {btnQVRef, 7440, 4185, 1200, 330}};
    for (const auto& r : right) r.w->setGeometry(px(r.x) + dx, px(r.y), px(r.width), px(r.height));
    m_canvas->update();
}

QString ControlWindow::askFile(const QString& key, const QString& caption, const QString& filter) {
    // With no remembered settings this falls back to a plain open dialog that starts in Qt's
    // default directory; a cancelled dialog gives an empty string.
    if (m_remembered) return m_remembered->askFile(this, false, key, caption, filter);
    return QFileDialog::getOpenFileName(this, caption, QString(), filter);
}

QString ControlWindow::askDataImage() {
    // The name starts empty and the first filter is chosen; it offers both
    // cases of the extension, as file names here are case-sensitive.
    return askFile("DataImage", "Load Data Image", "DataImage(*.DIM *.dim);;text-files(*.txt)");
}

QString ControlWindow::askOtherPort() {
    // The devices used before come first, then the ports the system lists.
    QStringList offered = m_remembered ? m_remembered->list("ports/other") : QStringList();
    // A system port already in the remembered list is not offered a second time.
    for (const QString& port : QtLines::systemPorts())
        if (!offered.contains(port)) offered << port;
    QInputDialog dialog(this);
    dialog.setObjectName("dlgOtherPort");
    dialog.setWindowTitle("Other Port");
    dialog.setLabelText("Serial device to connect (for instance /dev/ttyUSB1, or kivsim's /dev/pts/N):");
    dialog.setComboBoxItems(offered);
    dialog.setComboBoxEditable(true);
    // Preselects the most recent entry; with nothing offered this is an empty string.
    dialog.setTextValue(offered.value(0));
    // Cancel returns an empty string. Accepting returns the edited text with surrounding spaces
    // trimmed.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue().trimmed();
}

void ControlWindow::openSpoolViewer(const std::string& path) {
    // The model is given the path even when it is empty. The viewer's Close item becoming visible
    // is taken as a sign that the file opened, and only then is the path added to the recent list
    // and a data image asked for.
    m_model.mnuFSSViwewer_Click(path);
    if (path.empty() || !m_model.menus().mnuFCViewer.visible) return;
    m_model.addRecent(path);
    if (m_model.hasDataImageLoader()) m_model.viewerDataImage(askDataImage().toStdString());
}

// A null pointer only clears the remembered settings and leaves the model's recent list alone.
void ControlWindow::setRemembered(Remembered* remembered) {
    m_remembered = remembered;
    if (!m_remembered) return;
    std::vector<std::string> paths;
    for (const QString& p : m_remembered->list("recent/files")) paths.push_back(p.toStdString());
    m_model.setRecent(paths);
    // The stored speed is noted first, so the menusChanged call below does not write it back. If
    // the model leaves 256k unchecked, menusChanged then stores 115200 in its place.
    m_rememberedFast = m_remembered->store().value("link/speed").toInt() == 256000;
    if (m_rememberedFast) m_model.mnuFTIF256_Click();
    menusChanged();
}

// Shows one placeholder item per recent path and hides the rest, then saves the model's list, in
// its order, to the remembered settings when there are any.
void ControlWindow::recentChanged() {
    const std::vector<std::string>& paths = m_model.recent().paths();
    const QList<QAction*> items = m_recentMenu->actions();
    for (qsizetype k = 0; k < items.size(); ++k) {
        const auto i = static_cast<size_t>(k);
        items[k]->setVisible(i < paths.size());
        items[k]->setText(i < paths.size() ? QString::fromStdString(recentCaption(i, paths[i])) : QString());
        items[k]->setToolTip(i < paths.size() ? QString::fromStdString(paths[i]) : QString());
    }
    if (!m_remembered) return;
    QStringList kept;
    for (const std::string& p : paths) kept << QString::fromStdString(p);
    m_remembered->setList("recent/files", kept);
}

// ---- Menus ----

QMenu* ControlWindow::addMenu(QWidget* parent, const char* name, const char* caption) {
    // The parent is either the menu bar or a QMenu; anything else reaching the static_cast is not
    // valid.
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(name);
    // The menu's own action gets the same name, so action() and the mirror tables can show, hide
    // or enable the whole submenu through it.
    menu->menuAction()->setObjectName(name);
    if (auto* bar = qobject_cast<QMenuBar*>(parent)) bar->addMenu(menu);
    else static_cast<QMenu*>(parent)->addMenu(menu);
    return menu;
}

// An item without a handler belongs to a part of the program not built yet:
// it is shown, disabled.
QAction* ControlWindow::addItem(QMenu* menu, const char* name, const char* caption, Handler handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    // A null handler is the only way an item ends up disabled here; kNoAction gives an item that
    // is enabled and does nothing.
    if (!handler) {
        a->setEnabled(false);
        return a;
    }
    // The mirror runs after every click: a refused action leaves its check
    // mark as the model has it, not as Qt toggled it.
    connect(a, &QAction::triggered, this, [this, handler = std::move(handler)] {
        handler();
        menusChanged();
    });
    return a;
}

// Separators are named so they can be mirrored and shown or hidden with the items around them.
QAction* ControlWindow::addSep(QMenu* menu, const char* name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(name);
    return a;
}

// Stores the address of the flag, so the bool must outlive the window. Only the check mark is
// copied from it, not the enabled or visible state.
void ControlWindow::mirrorCheck(QAction* a, const bool& mark) {
    a->setCheckable(true);
    m_checks.emplace_back(a, &mark);
}

// The Edit menu is created on the first call, just before Connect, and reused on later calls. Call
// this only after buildMenus, because it needs the Connect menu to exist.
void ControlWindow::addEditItems(QAction* undo, QAction* redo) {
    auto* edit = findChild<QMenu*>("mnuEdit");
    if (!edit) {
        edit = new QMenu("&Edit", this);
        edit->setObjectName("mnuEdit");
        QAction* before = findChild<QMenu*>("mnuConnect")->menuAction();
        menuBar()->insertMenu(before, edit);
    }
    edit->addAction(undo);
    edit->addAction(redo);
}

void ControlWindow::buildMenus() {
    ControlModel& m = m_model;
    // The mirror calls keep pointers into this struct, so the model's menu state must stay at the
    // same address for the window's lifetime.
    const ControlMenus& s = m.menus();
    QMenuBar* bar = menuBar();

    QMenu* file = addMenu(bar, "mnuFile", "&File");
    QMenu* load = addMenu(file, "mnuLoad", "&Load");
    mirror(load->menuAction(), s.mnuLoad);
    // The file dialog runs inside the click, and the model is given an empty path if it is
    // cancelled.
    addItem(load, "mnuLDatImg", "&Data Image", [this, &m] { m.mnuLDatImg_Click(askDataImage().toStdString()); });
    addItem(load, "mnuLDump", "Lea Code Hex &Dump");
    addItem(load, "mnuLLCode", "Lea Block &Code");
    QMenu* save = addMenu(file, "mnuSave", "&Save");
    mirror(save->menuAction(), s.mnuSave);
    addItem(save, "mnuSN", "Lea Program Code &Narrow", kNoAction);
    addItem(save, "mnuSW", "Lea Program Code &Wide");
    addItem(save, "mnuSD", "Lea Code Hex &Dump");

    QMenu* settingsMenu = addMenu(file, "mnuFSetings", "&Settings");
    QMenu* deb = addMenu(settingsMenu, "mnuFSDeb", "&Debugger");
    mirrorCheck(addItem(deb, "mnuFSDUpd", "Show &Reg Updates on Multi-Steps", [&m] { m.mnuFSDUpd_Click(); }),
                m.settings.mnuFSDUpd);
    mirrorCheck(addItem(deb, "mnuFSDMemU", "Show &Memory Updates on Multi-Steps", [&m] { m.mnuFSDMemU_Click(); }),
                m.settings.mnuFSDMemU);
    QMenu* spool = addMenu(settingsMenu, "mnuFSSpool", "&Spool File");
    mirrorCheck(addItem(spool, "mnuFSSGen", "&Record during Steping", [&m] { m.mnuFSSGen_Click(); }),
                m.settings.mnuFSSGen);
    mirrorCheck(addItem(spool, "mnuFSSDateTm", "Filename with &DateTime", [&m] { m.mnuFSSDateTm_Click(); }),
                m.settings.mnuFSSDateTm);
    // Unlike the settings items, this one's check comes from the model's menu state through the
    // mirror table.
    QAction* addCom = addItem(spool, "mnuFSSAddCom", "&Add Coments in Spoolfile", [&m] { m.mnuFSSAddCom_Click(); });
    addCom->setCheckable(true);
    mirror(addCom, s.mnuFSSAddCom);
    mirrorCheck(addItem(spool, "mnuFSSInclMem", "&Include Memory in Spool Views", [&m] { m.mnuFSSInclMem_Click(); }),
                m.settings.mnuFSSInclMem);
    QAction* multiple = addItem(spool, "mnuFSSMultiple", "...over &Multiple Functions", [&m] { m.mnuFSSMultiple_Click(); });
    multiple->setCheckable(true);
    mirror(multiple, s.mnuFSSMultiple);
    mirror(addItem(spool, "mnuFSSClose", "Close Spoolfile Manually", [&m] { m.mnuFSSClose_Click(); }), s.mnuFSSClose);
    mirror(addItem(spool, "mnuFSSViwewer", "Open Spool File &Viewer", [this] {
               // The dialog's name starts empty and its first filter is chosen.
               openSpoolViewer(
                   askFile("SpoolFile", "Open Spool File", "SpoolFile(*.spl);;text-file(*.txt)").toStdString());
           }),
           s.mnuFSSViwewer);

    QMenu* target = addMenu(settingsMenu, "mnuFSTarget", "&Target Software");
    QMenu* mount = addMenu(target, "mnuFSTMount", "&Mount Debug Hooks to...");
    QMenu* select = addMenu(target, "mnuFSTSel", "&Select for Debug ...");
    // The scan of the target software fills these lists; until it has found
    // anything only their first, disabled item shows. Choosing a Mount item
    // does nothing: what a debug hook writes to the target is not defined.
    // A Select item selects its command in the debugger.
    const scan::SiteMenus& sites = m.siteMenus();
    // Both lists are built the same way; only the Select list gets a handler, which passes the
    // item's index to the model.
    for (const auto& [menu, prefix, items] : {std::tuple{mount, "mnuFSTMCmd_", &sites.mnuFSTMCmd},
                                              std::tuple{select, "mnuFSTSCmd_", &sites.mnuFSTSCmd}}) {
        const bool selects = items == &sites.mnuFSTSCmd;
        for (int k = 0; k < kTargetSwItems; ++k) {
            const scan::SiteItem& item = (*items)[static_cast<size_t>(k)];
            const Handler handler = selects ? Handler([&m, k] { m.mnuFSTSCmd_Click(k); }) : kNoAction;
            QAction* a = addItem(menu, (prefix + std::to_string(k)).c_str(), item.caption.c_str(), handler);
            // Each site item is recorded so menusChanged can copy its caption, enabled and visible
            // state from the scan result.
            m_sites.emplace_back(a, &item);
        }
    }
    QMenu* unmount = addMenu(target, "mnuFSTUnmount", "UnMount Debug Hooks from...");
    addItem(unmount, "mnuFSTUCmd_0", "No Cmds Found");
    addItem(unmount, "mnuFSTUCmd_1", "Cmd#1");

    QMenu* tif = addMenu(settingsMenu, "mnuFTIF", "Target &Interface");
    addItem(tif, "mnuFTIFKIV", "&KIV via (eZ)FET", kNoAction);
    QAction* a115 = addItem(tif, "mnuFTIF115", "USB-TTL Serial IF &115k", [&m] { m.mnuFTIF115_Click(); });
    QAction* a256 = addItem(tif, "mnuFTIF256", "USB-TTL Serial IF &256k", [&m] { m.mnuFTIF256_Click(); });
    // Both speed items are checkable and take their check marks from the model, so clicking one
    // whose change is refused does not leave a wrong mark.
    for (auto [a, item] : {std::pair{a115, &s.mnuFTIF115}, std::pair{a256, &s.mnuFTIF256}}) {
        a->setCheckable(true);
        mirror(a, *item);
    }
    addItem(tif, "mnuFTIFSame", "CCS + KIV on &same (eZ)FET", kNoAction);

    mirror(addSep(file, "mnuFDash1"), s.mnuFDash1);
    mirror(addItem(file, "mnuFCViewer", "Close Spool File &Viewer", [&m] { m.mnuFCViewer_Click(); }), s.mnuFCViewer);
    // The spool files opened and the code files loaded, newest first.
    m_recentMenu = addMenu(file, "mnuFRecent", "Recent &Files");
    m_recentMenu->setToolTipsVisible(true);
    mirror(m_recentMenu->menuAction(), s.mnuFRecent);
    // Builds kMax hidden placeholders; recentChanged gives them captions and shows as many as
    // there are paths.
    for (size_t k = 0; k < RecentFiles::kMax; ++k) {
        addItem(m_recentMenu, ("mnuFRecent_" + std::to_string(k)).c_str(), "", [this, &m, k] {
            // A spool file asks for its data image as the viewer's item does.
            if (m.mnuFRecent_Click(k) && m.hasDataImageLoader()) m.viewerDataImage(askDataImage().toStdString());
        })->setVisible(false);
    }
    addSep(file, "mnuFDash2");
    addItem(file, "nmuFExit", "E&xit", [&m] { m.nmuFExit_Click(); });

    QMenu* con = addMenu(bar, "mnuConnect", "C&onnect");
    con->setToolTipsVisible(true);
    const char* const comNames[] = {"mnuCCom1", "mnuCCom2", "mnuCCom3", "mnuCCom4", "mnuCSim"};
    const char* const comCaptions[] = {"Com&1", "Com&2", "Com&3", "Com&4", "&Simulated Target"};
    // The name and caption arrays hold five entries, so Lines::kSimulated must not be more than
    // five. The model's menu state is indexed from 0 while the line numbers start at 1.
    for (int k = 1; k <= Lines::kSimulated; ++k) {
        QAction* a = addItem(con, comNames[k - 1], comCaptions[k - 1], [&m, k] { m.mnuCCom_Click(k); });
        const std::string line = m.lineName(k);
        // The tooltip shows the device the model reports for this line, or a notice when it has
        // none.
        a->setToolTip(line.empty() ? QString("No serial port found for this item") : QString::fromStdString(line));
        mirror(a, s.mnuCCom[static_cast<size_t>(k - 1)]);
    }
    QAction* other = addItem(con, "mnuCOther", "&Other Port\u2026", [this, &m] {
        const QString path = askOtherPort();
        // The model is given the path even if the dialog was cancelled. Only a path the model
        // accepts is pushed to the front of the remembered list, which is capped at
        // kOtherPortsKept.
        if (m.mnuCOther_Click(path.toStdString()) && m_remembered)
            m_remembered->pushFront("ports/other", path, kOtherPortsKept);
    });
    other->setToolTip("Connect to any serial device by its path");
    mirror(other, s.mnuCOther);
    mirror(addItem(con, "nmuCDisconnect", "&Disconnect", [&m] { m.nmuCDisconnect_Click(); }), s.nmuCDisconnect);

    QMenu* action = addMenu(bar, "mnuAction", "&Action");
    mirror(action->menuAction(), s.mnuAction);
    addItem(action, "mnuAAuto", "&AutoRun", [&m] { m.mnuAAuto_Click(); });
    addSep(action, "mnuADsh1");
    addItem(action, "mnuADebug", "&Debug Mode", [&m] { m.mnuADebug_Click(); });
    addItem(action, "mnuARun", "&Run Mode", [&m] { m.mnuARun_Click(); });
    addItem(action, "mnuAIdent", "&Ident", [&m] { m.mnuAIdent_Click(); });
    addSep(action, "mnuADsh2");
    addItem(action, "mnuAAuth", "Aut&henticate", [&m] { m.mnuAAuth_Click(); });
    addItem(action, "mnuAUpload", "&Upload ROM Code");
    addItem(action, "mnuAComp", "&Compact LEA RAM-Code");
    addItem(action, "mnuAXpnd", "E&xpand LEA RAM-Code");
    addSep(action, "mnuADsh3");
    addItem(action, "mnuAScan", "Scan Target SW for Cmds", [&m] { m.mnuAScan_Click(); });

    QMenu* view = addMenu(bar, "mnuView", "&View");
    // Each row gives a name, caption, model item and handler; every item is made checkable and
    // mirrored.
    const std::tuple<const char*, const char*, const MenuItem*, Handler> views[] = {
        {"mnuVData", "&DataMemory", &s.mnuVData, [&m] { m.mnuVData_Click(); }},
        {"mnuVCMem", "Lea&CodeMem", &s.mnuVCMem, [&m] { m.mnuVCMem_Click(); }},
        // "&L": the "D" is DataMemory's.
        {"mnuVDebug", "&LeaDebug", &s.mnuVDebug, [&m] { m.mnuVDebug_Click(); }},
        {"mnuVQuick", "&VerivEze", &s.mnuVQuick, [&m] { m.mnuVQuick_Click(); }},
        {"mnuVFind", "&Find", &s.mnuVFind, [&m] { m.mnuVFind_Click(); }},
    };
    for (const auto& [name, caption, item, handler] : views) {
        QAction* a = addItem(view, name, caption, handler);
        a->setCheckable(true);
        mirror(a, *item);
    }

    QMenu* help = addMenu(bar, "mnuHelp", "&Help");
    addItem(help, "mnuHU", "&User's Guide", [this] { mnuHU_Click(); });
    addItem(help, "mnuHAbout", "&About", [this] { mnuHAbout_Click(); });
}

// Searches all descendants for an action with this name, then falls back to a menu of that name.
// Returns null if neither exists.
QAction* ControlWindow::action(const QString& name) const {
    for (QAction* a : findChildren<QAction*>(name)) return a;
    if (const auto* menu = findChild<QMenu*>(name)) return menu->menuAction();
    return nullptr;
}

// Runs after every menu click and whenever the model reports a change. The m_checks marks are
// applied after the mirror table, so those flags take precedence for any action in both.
void ControlWindow::menusChanged() {
    for (const auto& [a, item] : m_mirror) {
        a->setEnabled(item->enabled);
        a->setVisible(item->visible);
        if (a->isCheckable()) a->setChecked(item->checked);
    }
    for (const auto& [a, mark] : m_checks) a->setChecked(*mark);
    const bool fast = m_model.menus().mnuFTIF256.checked;
    // The link speed is written only when the 256k check actually changes, not on every call.
    if (m_remembered && fast != m_rememberedFast) {
        m_rememberedFast = fast;
        m_remembered->store().setValue("link/speed", fast ? 256000 : 115200);
    }
    for (const auto& [a, item] : m_sites) {
        a->setText(QString::fromStdString(item->caption));
        a->setEnabled(item->enabled);
        a->setVisible(item->visible);
    }
}

void ControlWindow::mnuHU_Click() {
    // A relative guide path is resolved against the process's current directory, not the program's
    // directory.
    const QString path = QDir::current().absoluteFilePath(QString::fromStdString(m_model.dataFiles.path(kUserGuide)));
    if (!QFileInfo::exists(path)) {
        m_model.ui().message("User's guide not found: " + path.toStdString());
        return;
    }
    // Reports both a missing file and a failure of the desktop to open it through the model's
    // message channel.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        m_model.ui().message("No program on this system opens " + path.toStdString());
}

void ControlWindow::mnuHAbout_Click() {
    AboutWindow about(this);
    about.exec();
}

// ---- What the model reports ----

void ControlWindow::splashChanged() { m_splash.apply(m_model.splash()); }

void ControlWindow::activityChanged() {
    lblAct->setText(QString::fromStdString(activityGlyph(m_model.activity())));
}

// The window's least size is the layout's; the user may make it larger.
// Showing or hiding VerivEze widens or narrows it by the panel's width.
void ControlWindow::widthChanged() {
    const QSize was = m_canvas->minimumSize();
    const QSize now(px(m_model.widthTwips()), px(kClientHeightTwips));
    m_canvas->setMinimumSize(now);
    const bool panel = m_model.menus().mnuVQuick.checked;
    const std::initializer_list<QWidget*> panelControls{lblQView, lblSel, lblMVadr, txtMVadr, lblMVlen, txtMVlen, btnQVRef};
    for (QWidget* w : panelControls) w->setVisible(panel);
    // The entry box belongs to the panel, so hiding the panel also closes any edit that was in
    // progress.
    if (!panel) txtDispWr->hide();
    // The window's own least size follows the canvas now, not when the
    // layout next runs: a narrower window must not be held at the old one.
    const int target = width() + now.width() - was.width();
    // Activating the layout first brings the window's own least size in line with the canvas's
    // before the window is resized.
    if (layout()) layout()->activate();
    // The first call from the constructor, when the old least size is empty, and any call while
    // the window is hidden, shrink the window to its size hint.
    if (was.isEmpty() || !isVisible()) adjustSize();
    else resize(std::max(0, target), height());
    layoutCanvas();
}

void ControlWindow::verivEzeChanged() {
    txtMVadr->setText(QString::fromStdString(m_model.verivEze().txtMVadr));
    txtMVlen->setText(QString::fromStdString(m_model.verivEze().txtMVlen));
    m_canvas->update();
}

// Timer1 keeps running: an operation still waiting for the target needs its
// ticks to run out on the closed port before the event loop can end.
void ControlWindow::endProgram() {
    // Hides every top-level window, not only this one, before asking the event loop to exit with
    // code 0.
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    QCoreApplication::exit(0);
}

void ControlWindow::closeEvent(QCloseEvent* event) {
    // A close not started by the program goes through the Exit handler. The event is accepted
    // either way.
    if (!m_model.ending()) m_model.nmuFExit_Click();
    event->accept();
}

// ---- VerivEze panel ----

void ControlWindow::refreshVerivEze() {
    VerivEze& ve = m_model.verivEze();
    ve.txtMVadr = txtMVadr->text().toStdString();
    ve.txtMVlen = txtMVlen->text().toStdString();
    m_model.btnQVRef_Click();
}

void ControlWindow::gridMoved(QPointF pos) {
    // The label shows whatever the model reports for the pointer's position in twips.
    lblSel->setText(QString::fromStdString(m_model.verivEze().selText(tw(pos.x()), tw(pos.y()))));
}

// Does nothing unless the model returns a cell. Otherwise it places the entry box over that cell,
// slightly larger than it, and gives it focus.
void ControlWindow::gridReleased(QPointF pos) {
    const auto hit = m_model.grid_MouseUp(tw(pos.x()), tw(pos.y()));
    if (!hit) return;
    place(txtDispWr, VerivEze::cellLeft(hit->col), VerivEze::cellTop(hit->row), VerivEze::kCellDx + 90,
          VerivEze::kRowDy + 30);
    // place works in unshifted twips, so the grid shift is added here to put the box over the
    // drawn cell.
    txtDispWr->move(txtDispWr->pos() + QPoint(m_veShift, 0));
    txtDispWr->clear();
    txtDispWr->show();
    // Raising the box keeps it above the canvas's other children.
    txtDispWr->raise();
    txtDispWr->setFocus();
}

// Escape pressed in any of the three filtered boxes is consumed; only in the cell-entry box does
// it also hide the box and tell the model. All other events go on to the base class.
bool ControlWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (watched == txtDispWr) {
            txtDispWr->hide();
            m_model.txtDispWr_Escape();
        }
        return true;  // swallowed in the address and length boxes
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace kiv::app
