/*
 * Draws the model's rows on a scrollable canvas at twip positions, with Refresh, Reload and preset
 * buttons over it. Beside it is a chart panel that plots one area and, as overlays, other areas in
 * the same format. The model calls dataChanged whenever its rows or formats change. That call
 * resizes the canvas, moves the preset buttons onto their rows and rebuilds the area choice,
 * format choice, overlay menu and chart, in that order. The chosen area (m_plotEntry) and the
 * overlay set (m_overlay) belong to the window; formats live in the model.
 */
#include "memory/DataMemWindow.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Twips.h"
#include "memory/DataChart.h"
#include "text/Hex.h"

namespace kiv::memory {

namespace {

// Headings are drawn green, the LEA word column purple and changed values red.
const QColor kHeading(0x00, 0x80, 0x00);
const QColor kLeaWord(0x60, 0x00, 0x60);
const QColor kChanged(0xFF, 0x00, 0x00);

constexpr double kPresetTextX = 420;  // the preset's text, beside its button

// Twips between values in a row: 870 for 4-byte values, 450 for 2-byte values and 270 for any
// other size, so eight 2-byte values span 3600 twips.
double valuePitch(size_t valueSize) { return valueSize == 4 ? 870 : valueSize == 2 ? 450 : 270; }

// A file name made from an area's name: letters, digits, "-" and "_".
QString fileStem(const std::vector<AreaValues>& areas) {
    // Every other character becomes "_": "Gain A/B" gives "Gain_A_B", and with no areas the stem
    // is "data".
    QString s = areas.empty() ? QString("data") : QString::fromStdString(areas.front().name);
    for (QChar& c : s)
        if (!c.isLetterOrNumber() && c != '-' && c != '_') c = '_';
    return s;
}

}  // namespace

// The rows, drawn at their twip positions; the preset buttons live on it.
class MemCanvas : public QWidget {
public:
    explicit MemCanvas(DataMemWindow& w) : QWidget(nullptr), m_w(w) {
        setObjectName("picMem");
        // The canvas fills its own background white; the scroll area becomes its parent later.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // drawText places text by its baseline, so adding the ascent puts the text's top at the
        // row's y.
        const int ascent = p.fontMetrics().ascent();
        const auto text = [&](double x, double y, const std::string& s, QColor c) {
            p.setPen(c);
            p.drawText(m_w.px(x), m_w.px(y) + ascent, QString::fromStdString(s));
        };
        // Rows start at kRowTop and step by kRowH, as in dataChanged, so each preset button lines
        // up with its row's text.
        double y = DataMemWindow::kRowTop;
        for (const MemRow& r : m_w.m_model.rows()) {
            switch (r.kind) {
            case RowKind::Heading: text(60, y, r.text, kHeading); break;
            case RowKind::Preset: text(kPresetTextX, y, r.text, Qt::black); break;
            case RowKind::Name: text(60, y, r.text, Qt::black); break;
            case RowKind::Data: {
                text(DataMemWindow::kAdrX, y, r.text, Qt::black);
                text(DataMemWindow::kLeaWordX, y, r.leaWord, kLeaWord);
                double x = DataMemWindow::kValueX;
                for (const MemCell& c : r.values) {
                    text(x, y, c.text, c.changed ? kChanged : QColor(Qt::black));
                    x += valuePitch(r.valueSize);
                }
                break;
            }
            }
            y += DataMemWindow::kRowH;
        }
    }

private:
    DataMemWindow& m_w;
};

DataMemWindow::DataMemWindow(DataMemModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName("frmMem");
    setWindowTitle(QString::fromStdString(m_model.caption()));
    QFont f("DejaVu Sans Mono");
    // The font is 150 twips in pixels, but never below 8 pixels.
    f.setPixelSize(std::max(8, px(150)));

    m_canvas = new MemCanvas(*this);
    m_canvas->setFont(f);
    m_btnRef = new QPushButton("Refresh", m_canvas);
    m_btnRef->setObjectName("btnRef");
    m_btnRef->setGeometry(px(60), px(40), px(900), px(260));
    m_btnReload = new QPushButton("Reload", m_canvas);
    m_btnReload->setObjectName("btnReload");
    m_btnReload->setGeometry(px(1020), px(40), px(900), px(260));
    connect(m_btnRef, &QPushButton::clicked, this, [this] { m_model.btnRef_Click(); });
    connect(m_btnReload, &QPushButton::clicked, this, [this] { m_model.btnReload_Click(); });
    // All preset buttons exist from the start and stay hidden until dataChanged finds a preset row
    // for each one.
    for (int n = 0; n < kPresetButtons; ++n) {
        auto* b = new QPushButton(QString::number(n), m_canvas);
        b->setObjectName(QString("btnCmd_%1").arg(n));
        b->setToolTip("Set CMD, SRC0 and SRC1 from this preset");
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, n] { m_model.btnCmd_Click(n); });
        m_btnCmd[static_cast<size_t>(n)] = b;
    }

    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_canvas);
    // The canvas keeps the size dataChanged gives it, so the scroll area scrolls instead of
    // squeezing it.
    m_scroll->setWidgetResizable(false);

    // The chart panel: the area and its format, the chart's actions, the chart, the read-out.
    auto* panel = new QWidget;
    const auto combo = [](const char* name, const char* tip) {
        auto* c = new QComboBox;
        c->setObjectName(name);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        c->setToolTip(tip);
        return c;
    };
    const auto button = [](const char* caption, const char* name, const char* tip) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        b->setToolTip(tip);
        return b;
    };
    m_cmbPlot = combo("cmbPlot", "The area the chart shows");
    // Each item's data holds the entry index, not the combo position.
    connect(m_cmbPlot, &QComboBox::activated, this, [this](int i) { choosePlot(m_cmbPlot->itemData(i).toInt()); });
    m_cmbFormat = combo("cmbFormat", "How the area's words read as numbers; remembered for this area");
    // The key is parsed for the current plot entry's kind. Only a format the model accepts emits
    // formatChosen, which the host uses to save the choices. setFormat also calls dataChanged,
    // which rebuilds this combo.
    connect(m_cmbFormat, &QComboBox::activated, this, [this](int i) {
        const auto chosen = parseFormat(m_cmbFormat->itemData(i).toString().toStdString(),
                                        m_model.entries[static_cast<size_t>(m_plotEntry)].kind);
        if (chosen && m_model.setFormat(m_plotEntry, *chosen)) emit formatChosen();
    });
    m_btnOverlay = new QToolButton;
    m_btnOverlay->setObjectName("btnOverlay");
    m_btnOverlay->setText("Overlay");
    m_btnOverlay->setToolTip("Draw other areas of the same format in this chart");
    m_btnOverlay->setPopupMode(QToolButton::InstantPopup);
    m_btnOverlay->setMenu(new QMenu(m_btnOverlay));
    auto* btnFit = button("Fit", "btnFit", "Fit the value axis to the elements in view");
    auto* btnReset = button("Reset zoom", "btnZoomReset", "Every element in view (Home)");
    auto* btnCsv = button("CSV...", "btnCsv", "Save the plotted values as CSV: area, index, address, raw, value");
    auto* btnPng = button("PNG...", "btnPng", "Save the chart as a PNG picture");
    m_chart = new DataChart;
    m_chart->setToolTip("Drag: zoom into a rectangle. Wheel: zoom the index axis (Ctrl: the values).\n"
                        "Middle button or arrow keys: pan. Right click: zoom out. Home: reset.");
    m_lblReadout = new QLabel;
    m_lblReadout->setObjectName("lblReadout");
    m_lblReadout->setFont(f);
    m_lblReadout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblReadout->setMinimumHeight(2 * QFontMetrics(f).height() + 4);
    m_lblReadout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long read-out must not widen the panel (and move the chart under the pointer).
    m_lblReadout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(btnFit, &QPushButton::clicked, m_chart, &DataChart::fit);
    connect(btnReset, &QPushButton::clicked, m_chart, &DataChart::resetZoom);
    // Each export asks for its file, named after the areas shown.
    const auto exportOn = [this](QPushButton* b, const char* title, const char* extension, const char* filter,
                                 bool (DataMemWindow::*to)(const QString&)) {
        connect(b, &QPushButton::clicked, this, [=, this] {
            const QString path =
                QFileDialog::getSaveFileName(this, title, fileStem(m_chart->areas()) + extension, filter);
            // An empty path means the dialog was cancelled, and nothing is written.
            if (!path.isEmpty()) (this->*to)(path);
        });
    };
    exportOn(btnCsv, "Save the plotted values", ".csv", "CSV (*.csv);;All files (*)", &DataMemWindow::exportCsvTo);
    exportOn(btnPng, "Save the chart", ".png", "PNG picture (*.png);;All files (*)", &DataMemWindow::exportPngTo);
    connect(m_chart, &DataChart::readoutChanged, this, [this](const QString& t) { m_lblReadout->setText(t); });

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 0, 0, 0);
    auto* lblPlot = new QLabel("Area:");
    lblPlot->setObjectName("lblPlot");
    auto* lblFormat = new QLabel("Format:");
    // The area's name may be long: it has a row of its own.
    grid->addWidget(lblPlot, 0, 0);
    grid->addWidget(m_cmbPlot, 0, 1);
    grid->addWidget(lblFormat, 1, 0);
    grid->addWidget(m_cmbFormat, 1, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_btnOverlay);
    actions->addWidget(btnFit);
    actions->addWidget(btnReset);
    actions->addStretch(1);
    actions->addWidget(btnCsv);
    actions->addWidget(btnPng);
    grid->addLayout(actions, 2, 0, 1, 2);
    grid->addWidget(m_chart, 3, 0, 1, 2);
    grid->addWidget(m_lblReadout, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName("splitMem");
    split->addWidget(m_scroll);
    split->addWidget(panel);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(split);

    // The view is set before the first dataChanged, so later model changes also reach this window.
    m_model.setView(this);
    dataChanged();
    // 16500 by 8400 twips, with the splitter at 6600 to 9900, the same 2:3 ratio as the stretch
    // factors.
    resize(px(16500), px(8400));
    split->setSizes({px(6600), px(9900)});
}

// Clears the view so the model never calls a destroyed window.
DataMemWindow::~DataMemWindow() { m_model.setView(nullptr); }

// The horizontal logical DPI is used for both axes.
int DataMemWindow::px(double twips) const { return app::twipsToPixels(twips, logicalDpiX()); }

void DataMemWindow::dataChanged() {
    setWindowTitle(QString::fromStdString(m_model.caption()));
    // Hiding every button first keeps buttons hidden for presets that no longer have a row, for
    // example after another file is loaded.
    for (QPushButton* b : m_btnCmd) b->hide();
    // right starts at 4000 twips, the canvas's narrowest width; each data row can widen it to the
    // end of its last value.
    double y = kRowTop, right = 4000;
    for (const MemRow& r : m_model.rows()) {
        // A preset numbered kPresetButtons or higher gets no button.
        if (r.kind == RowKind::Preset && r.preset >= 0 && r.preset < kPresetButtons) {
            QPushButton* b = m_btnCmd[static_cast<size_t>(r.preset)];
            // The button starts 10 twips above the row and is 10 twips taller, so it covers the
            // row's height.
            b->setGeometry(px(60), px(y - 10), px(300), px(kRowH + 10));
            b->show();
        }
        if (r.kind == RowKind::Data)
            right = std::max(right, kValueX + valuePitch(r.valueSize) * static_cast<double>(r.values.size()));
        y += kRowH;
    }
    m_canvas->resize(px(right + 120), px(y + 120));
    m_canvas->update();
    // The area choice is settled first, because updatePlot and the format and overlay lists read
    // m_plotEntry.
    updatePlotChoices();
    updatePlot();
}

void DataMemWindow::updatePlotChoices() {
    const std::vector<int> entries = m_model.plottable();
    // A plot entry that is no longer plottable is replaced by the first plottable entry, or by -1
    // when there is none.
    if (std::find(entries.begin(), entries.end(), m_plotEntry) == entries.end())
        m_plotEntry = entries.empty() ? -1 : entries.front();
    m_cmbPlot->clear();
    for (int e : entries) {
        const DimEntry& d = m_model.entries[static_cast<size_t>(e)];
        // Unnamed areas are listed by their hex address.
        m_cmbPlot->addItem(QString::fromStdString(d.name.empty() ? "0x" + text::hexFixed(d.address, 4) : d.name), e);
        if (e == m_plotEntry) m_cmbPlot->setCurrentIndex(m_cmbPlot->count() - 1);
    }
}

void DataMemWindow::updateFormatChoices() {
    m_cmbFormat->clear();
    // With no plot entry the format combo stays empty.
    if (m_plotEntry < 0) return;
    const AreaFormat now = m_model.formatOf(m_plotEntry);
    for (const AreaFormat& f : formatsFor(m_model.entries[static_cast<size_t>(m_plotEntry)].kind)) {
        m_cmbFormat->addItem(QString::fromStdString(formatLabel(f)), QString::fromStdString(formatKey(f)));
        if (f == now) m_cmbFormat->setCurrentIndex(m_cmbFormat->count() - 1);
    }
}

void DataMemWindow::updateOverlayMenu() {
    QMenu* menu = m_btnOverlay->menu();
    menu->clear();
    // The menu is rebuilt from scratch each time. Each check mark comes from m_overlay, which may
    // still hold entries that no longer share the format; plotted leaves those out.
    const std::vector<int> same = m_plotEntry < 0 ? std::vector<int>{} : m_model.sameFormat(m_plotEntry);
    for (int e : same) {
        QAction* a = menu->addAction(QString::fromStdString(m_model.entries[static_cast<size_t>(e)].name));
        a->setObjectName(QString("mnuOverlay_%1").arg(e));
        a->setCheckable(true);
        a->setChecked(m_overlay.count(e) != 0);
        connect(a, &QAction::toggled, this, [this, e](bool on) { setOverlay(e, on); });
    }
    // The button is disabled when no other area shares the format.
    m_btnOverlay->setEnabled(!same.empty());
}

std::vector<int> DataMemWindow::plotted() const {
    if (m_plotEntry < 0) return {};
    // The chosen area is always first, followed by the checked overlays in sameFormat order.
    std::vector<int> out{m_plotEntry};
    // Only areas read in the chosen area's format share its axes.
    for (int e : m_model.sameFormat(m_plotEntry))
        if (m_overlay.count(e)) out.push_back(e);
    return out;
}

void DataMemWindow::choosePlot(int entry) {
    const int i = m_cmbPlot->findData(entry);
    // An entry not offered in the area combo is ignored.
    if (i < 0) return;
    m_cmbPlot->setCurrentIndex(i);
    m_plotEntry = entry;
    updatePlot();
}

void DataMemWindow::setOverlay(int entry, bool shown) {
    if (shown) m_overlay.insert(entry);
    else m_overlay.erase(entry);
    // Redraws the chart, format list and overlay menu to show the changed overlay set.
    updatePlot();
}

void DataMemWindow::updatePlot() {
    updateFormatChoices();
    updateOverlayMenu();
    std::vector<AreaValues> areas;
    for (int e : plotted()) areas.push_back(m_model.area(e));
    const QString title =
        QString::fromStdString(chartTitle(areas)) + (m_model.showsReplay() && !areas.empty() ? " (replay)" : "");
    m_chart->setAreas(std::move(areas), title);
}

// The CSV holds exactly the areas the chart shows.
bool DataMemWindow::exportCsvTo(const QString& path) { return m_model.exportCsv(plotted(), path.toStdString()); }

bool DataMemWindow::exportPngTo(const QString& path) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The chart is turned into PNG bytes in memory first, so a failure warns here and leaves the
    // chosen file untouched.
    if (!m_chart->grab().save(&buf, "PNG")) {
        QMessageBox::warning(this, windowTitle(), "The chart could not be made into a PNG picture.");
        return false;
    }
    return m_model.exportPicture(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                 path.toStdString());
}

void DataMemWindow::closeEvent(QCloseEvent* e) {
    // The host turns closed into the control model's report that the Data view was closed.
    emit closed();
    QWidget::closeEvent(e);
}

}  // namespace kiv::memory
