/*
 * Builds the Find window from twip-placed Qt widgets and keeps it in step with FindModel. The
 * radio buttons write opt32 and optCode straight into the model. Enter in either text field copies
 * both texts into the model and runs DoSearch. The model calls resultsChanged back through
 * FindView whenever its list, count or search position changes. FindHost owns one model and one
 * window, wires double-clicked hits to the control model's ROM and memory views, and keeps itself
 * registered under the Find view item for its lifetime.
 */
#include "memory/FindWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/Twips.h"

namespace kiv::memory {

FindWindow::FindWindow(FindModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName("frmFind");
    setWindowTitle("Find");
    // Object name and geometry in one step; x, y, width and height all go through px, which
    // converts twips at the window's horizontal logical DPI.
    const auto place = [this](QWidget* w, const char* name, double x, double y, double wd, double ht) {
        w->setObjectName(name);
        w->setGeometry(px(x), px(y), px(wd), px(ht));
    };
    place(new QLabel("Value:", this), "lblVal", 60, 100, 600, 240);
    m_txtVal = new QLineEdit(this);
    place(m_txtVal, "txtVal", 660, 60, 1800, 300);
    place(new QLabel("Mask:", this), "lblMsk", 60, 460, 600, 240);
    m_txtMsk = new QLineEdit(this);
    place(m_txtMsk, "txtMsk", 660, 420, 1800, 300);
    // The filters send the key presses of both fields through eventFilter, where Enter starts a
    // search.
    m_txtVal->installEventFilter(this);
    m_txtMsk->installEventFilter(this);

    auto* width = new QGroupBox(this);
    place(width, "optWidth", 2580, 0, 1080, 760);
    m_opt32 = new QRadioButton("32Bit", width);
    place(m_opt32, "opt32", 90, 90, 960, 280);
    m_opt16 = new QRadioButton("16Bit", width);
    place(m_opt16, "opt16", 90, 420, 960, 280);
    auto* where = new QGroupBox(this);
    place(where, "frmWhere", 3720, 0, 1140, 760);
    m_optData = new QRadioButton("FRAM", where);
    place(m_optData, "optData", 90, 90, 1020, 280);
    m_optCode = new QRadioButton("L_Code", where);
    place(m_optCode, "optCode", 90, 420, 1020, 280);
    (m_model.opt32 ? m_opt32 : m_opt16)->setChecked(true);
    (m_model.optCode ? m_optCode : m_optData)->setChecked(true);
    // Only one button of each pair is connected: toggled also fires with on false when its partner
    // in the same group box gets checked, so the model's flag follows either button.
    connect(m_opt32, &QRadioButton::toggled, this, [this](bool on) { m_model.opt32 = on; });
    connect(m_optCode, &QRadioButton::toggled, this, [this](bool on) { m_model.optCode = on; });

    m_lstRes = new QListWidget(this);
    place(m_lstRes, "lstRes", 60, 840, 4800, 3600);
    m_lstRes->setFont(QFont("DejaVu Sans Mono"));
    m_lstRes->setToolTip("Double-click a hit to show it: a ROM hit in the code memory window, a FRAM hit in VerivEze");
    connect(m_lstRes, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { m_model.lstRes_DblClick(static_cast<size_t>(m_lstRes->row(item))); });
    m_lblCnt = new QLabel(this);
    place(m_lblCnt, "lblCnt", 60, 4560, 960, 300);
    // Where a FRAM search stands in 4000h..43FFFh; shown while it runs.
    m_prgSearch = new QProgressBar(this);
    place(m_prgSearch, "prgSearch", 1020, 4590, 1080, 240);
    // The bar spans the searched range, 44000h - 4000h = 40000h bytes; resultsChanged shifts
    // searchPos by the start to fit it.
    m_prgSearch->setRange(0, static_cast<int>(kFramSearchEnd - kFramSearchStart));
    m_prgSearch->setTextVisible(false);
    m_prgSearch->hide();
    auto* stop = new QPushButton("STOP", this);
    place(stop, "btnStp", 2160, 4500, 1260, 360);
    auto* clr = new QPushButton("CLR", this);
    place(clr, "btnCLR", 3600, 4500, 1260, 360);
    connect(stop, &QPushButton::clicked, this, [this] { m_model.btnStp_Click(); });
    connect(clr, &QPushButton::clicked, this, [this] { m_model.btnCLR_Click(); });
    setFixedSize(px(4980), px(5000));
    // The window becomes the model's view here and stops being it in the destructor, so the model
    // never calls into a destroyed window.
    m_model.setView(this);
}

FindWindow::~FindWindow() { m_model.setView(nullptr); }

int FindWindow::px(double twips) const { return app::twipsToPixels(twips, logicalDpiX()); }

void FindWindow::search() {
    m_model.txtVal = m_txtVal->text().toStdString();
    m_model.txtMsk = m_txtMsk->text().toStdString();
    m_model.DoSearch();
}

bool FindWindow::eventFilter(QObject* obj, QEvent* e) {
    if ((obj == m_txtVal || obj == m_txtMsk) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            search();
            return true;
        }
        // Escape is consumed in both fields, so it goes no further than the filter.
        if (key == Qt::Key_Escape) return true;
    }
    return QWidget::eventFilter(obj, e);
}

void FindWindow::resultsChanged() {
    const std::vector<std::string>& lines = m_model.lstRes;
    // Hits arrive one at a time during a FRAM search: append what is new.
    const int shown = m_lstRes->count();
    bool prefix = static_cast<size_t>(shown) <= lines.size();
    for (int i : {0, shown - 1})
        if (prefix && i >= 0 && i < shown) prefix = m_lstRes->item(i)->text().toStdString() == lines[static_cast<size_t>(i)];
    if (!prefix) m_lstRes->clear();
    QStringList add;
    for (size_t i = static_cast<size_t>(m_lstRes->count()); i < lines.size(); ++i) add << QString::fromStdString(lines[i]);
    m_lstRes->addItems(add);
    // Scrolling only when rows were added leaves the user's scroll position alone on a count-only
    // update.
    if (!add.isEmpty()) m_lstRes->scrollToBottom();
    m_lblCnt->setText(QString::fromStdString(m_model.lblCnt));
    // A searchPos of zero means no FRAM search is under way, which hides the bar.
    m_prgSearch->setVisible(m_model.searchPos != 0);
    if (m_model.searchPos != 0) m_prgSearch->setValue(static_cast<int>(m_model.searchPos - kFramSearchStart));
}

void FindWindow::closeEvent(QCloseEvent* e) {
    emit closed();
    QWidget::closeEvent(e);
}

FindHost::FindHost(app::ControlModel& model)
    : m_model(model), m_find(model.link(), model.ui(), model.LeaRomImg), m_win(m_find) {
    // A double-clicked hit: a ROM address in the code memory window, a FRAM
    // address in the VerivEze panel.
    m_find.showRom = [&model](uint16_t romAdr) { model.showRom(romAdr); };
    m_find.showFram = [&model](uint32_t framAdr) { model.showMemory(framAdr); };
    // Closing the window tells the control model, which can then update its View menu entry for
    // Find.
    QObject::connect(&m_win, &FindWindow::closed, [this] { m_model.windowClosed(app::ViewItem::Find); });
    model.registerWindow(app::ViewItem::Find, this);
}

// Unregistering on destruction keeps the control model from reaching a destroyed host.
FindHost::~FindHost() { m_model.registerWindow(app::ViewItem::Find, nullptr); }

void FindHost::show() {
    m_win.show();
    m_win.raise();
}

void FindHost::hide() { m_win.hide(); }

bool FindHost::isShown() const { return m_win.isVisible(); }

}  // namespace kiv::memory
