#include "memory/DataMemWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Twips.h"
#include "memory/DataPlot.h"
#include "text/Hex.h"

namespace kiv::memory {

namespace {

const QColor kHeading(0x00, 0x80, 0x00);
const QColor kLeaWord(0x60, 0x00, 0x60);
const QColor kChanged(0xFF, 0x00, 0x00);

constexpr double kPresetTextX = 420;  // the preset's text, beside its button
constexpr double kLeaWordX = 720;

double valuePitch(size_t valueSize) { return valueSize == 4 ? 870 : valueSize == 2 ? 450 : 270; }

}  // namespace

// The rows, drawn at their twip positions; the preset buttons live on it.
class MemCanvas : public QWidget {
public:
    explicit MemCanvas(DataMemWindow& w) : QWidget(nullptr), m_w(w) {
        setObjectName("picMem");
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int ascent = p.fontMetrics().ascent();
        const auto text = [&](double x, double y, const std::string& s, QColor c) {
            p.setPen(c);
            p.drawText(m_w.px(x), m_w.px(y) + ascent, QString::fromStdString(s));
        };
        double y = DataMemWindow::kRowTop;
        for (const MemRow& r : m_w.m_model.rows()) {
            switch (r.kind) {
            case RowKind::Heading: text(60, y, r.text, kHeading); break;
            case RowKind::Preset: text(kPresetTextX, y, r.text, Qt::black); break;
            case RowKind::Name: text(60, y, r.text, Qt::black); break;
            case RowKind::Data: {
                text(60, y, r.text, Qt::black);
                text(kLeaWordX, y, r.leaWord, kLeaWord);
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
    f.setPixelSize(std::max(8, px(150)));
    setFont(f);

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
    m_scroll->setWidgetResizable(false);

    m_cmbPlot = new QComboBox;
    m_cmbPlot->setObjectName("cmbPlot");
    m_cmbPlot->setMinimumContentsLength(24);
    connect(m_cmbPlot, &QComboBox::activated, this, [this](int i) {
        m_plotEntry = m_cmbPlot->itemData(i).toInt();
        updatePlot();
    });
    m_plot = new DataPlot;

    auto* right = new QVBoxLayout;
    auto* choose = new QHBoxLayout;
    auto* lbl = new QLabel("Plot:");
    lbl->setObjectName("lblPlot");
    choose->addWidget(lbl);
    choose->addWidget(m_cmbPlot, 1);
    right->addLayout(choose);
    right->addWidget(m_plot, 1);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(m_scroll, 3);
    top->addLayout(right, 2);

    m_model.setView(this);
    dataChanged();
    resize(px(10800), px(4800));
}

DataMemWindow::~DataMemWindow() { m_model.setView(nullptr); }

int DataMemWindow::px(double twips) const { return app::twipsToPixels(twips, logicalDpiX()); }

void DataMemWindow::dataChanged() {
    setWindowTitle(QString::fromStdString(m_model.caption()));
    for (QPushButton* b : m_btnCmd) b->hide();
    double y = kRowTop, right = 4000;
    for (const MemRow& r : m_model.rows()) {
        if (r.kind == RowKind::Preset && r.preset >= 0 && r.preset < kPresetButtons) {
            QPushButton* b = m_btnCmd[static_cast<size_t>(r.preset)];
            b->setGeometry(px(60), px(y - 10), px(300), px(kRowH + 10));
            b->show();
        }
        if (r.kind == RowKind::Data)
            right = std::max(right, kValueX + valuePitch(r.valueSize) * static_cast<double>(r.values.size()));
        y += kRowH;
    }
    m_canvas->resize(px(right + 120), px(y + 120));
    m_canvas->update();
    updatePlotChoices();
    updatePlot();
}

void DataMemWindow::updatePlotChoices() {
    const std::vector<int> entries = m_model.plottable();
    if (std::find(entries.begin(), entries.end(), m_plotEntry) == entries.end())
        m_plotEntry = entries.empty() ? -1 : entries.front();
    m_cmbPlot->clear();
    for (int e : entries) {
        const DimEntry& d = m_model.entries[static_cast<size_t>(e)];
        m_cmbPlot->addItem(QString::fromStdString(d.name.empty() ? "0x" + text::hexFixed(d.address, 4) : d.name), e);
        if (e == m_plotEntry) m_cmbPlot->setCurrentIndex(m_cmbPlot->count() - 1);
    }
}

void DataMemWindow::choosePlot(int entry) {
    const int i = m_cmbPlot->findData(entry);
    if (i < 0) return;
    m_cmbPlot->setCurrentIndex(i);
    m_plotEntry = entry;
    updatePlot();
}

void DataMemWindow::updatePlot() { m_plot->setSeries(m_model.plot(m_plotEntry)); }

void DataMemWindow::closeEvent(QCloseEvent* e) {
    emit closed();
    QWidget::closeEvent(e);
}

}  // namespace kiv::memory
