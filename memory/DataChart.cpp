/*
 * Draws AreaValues as Qt Charts series over one value axis for the element index and one category
 * axis whose labels come from the core. setAreas() compares a shape key to choose between
 * rebuilding the series and only refilling their points. Each series of each area gets three
 * parallel Qt series, before, now and changed, at the same position k in m_before, m_now and
 * m_changed, plus one dotted cursor line. Any axis range change redraws ticks and the cursor; the
 * input handlers pan or zoom and set m_zoomed, which keeps the view across later setAreas() calls,
 * and pointer moves drive pointAt() and the read-out signal.
 */
#include "memory/DataChart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>

namespace kiv::memory {

namespace {

// Colours of the series now, in order: area by area, series by series.
const QColor kNowColors[] = {QColor(0x00, 0x00, 0xC0), QColor(0xD0, 0x70, 0x00), QColor(0x00, 0x80, 0x40),
                             QColor(0x80, 0x00, 0x90), QColor(0x00, 0x90, 0xA0), QColor(0x70, 0x50, 0x20)};
const QColor kChanged(0xFF, 0x00, 0x00);

// Six colours in turn: series 7 gets the second.
QColor nowColor(size_t k) { return kNowColors[k % std::size(kNowColors)]; }
// Same hue at a quarter of the saturation and a fixed bright value, so the line before is a faint
// copy of the line now.
QColor beforeColor(size_t k) {
    QColor c = nowColor(k);
    return QColor::fromHsv(c.hue(), c.saturation() / 4, 235);
}

void hideFromLegend(QChart* chart, QAbstractSeries* s) {
    for (QLegendMarker* m : chart->legend()->markers(s)) m->setVisible(false);
}

}  // namespace

// The chart is handed over at construction: a chart set later would leave
// the view's own first chart behind, undeleted.
DataChart::DataChart(QWidget* parent) : QChartView(new QChart, parent) {
    setObjectName("chartPlot");
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::RectangleRubberBand);
    // Strong focus so the arrow, plus, minus and Home keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Tracking gives move events without a button held, so the read-out follows the pointer.
    setMouseTracking(true);
    setMinimumSize(320, 220);
    QChart* c = chart();
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setAlignment(Qt::AlignBottom);
    QFont tf = c->titleFont();
    tf.setBold(true);
    c->setTitleFont(tf);
    m_x = new QValueAxis;
    m_x->setObjectName("axisX");
    m_x->setTitleText("index");
    // Dynamic ticks anchored at 0 fall on multiples of the interval that setXRange and updateTicks
    // set.
    m_x->setTickType(QValueAxis::TicksDynamic);
    m_x->setTickAnchor(0);
    m_x->setLabelFormat("%lld");
    // A category axis so each y label can be the core's own text, placed on its value.
    m_y = new QCategoryAxis;
    m_y->setObjectName("axisY");
    m_y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // QCategoryAxis derives from QValueAxis, so one loop serves both; every range change, from
    // zoom, pan or code, redraws the ticks and stretches the cursor line to the new y range.
    for (QValueAxis* a : {static_cast<QValueAxis*>(m_x), static_cast<QValueAxis*>(m_y)}) {
        a->setMinorGridLineVisible(false);
        connect(a, &QValueAxis::rangeChanged, this, [this] {
            updateTicks();
            updateCursor();
        });
    }
    c->addAxis(m_x, Qt::AlignBottom);
    c->addAxis(m_y, Qt::AlignLeft);
}

void DataChart::setAreas(std::vector<AreaValues> areas, const QString& title) {
    // The series are built again only for other areas or another format;
    // a step only moves their points, and the zoom stays.
    std::string shape;
    // One entry per area, format key, entry and element count, e.g. "q15:2:64;"; the values
    // themselves are not in it, so a step with new values keeps the same key.
    for (const AreaValues& a : areas)
        shape += formatKey(a.format) + ":" + std::to_string(a.entry) + ":" + std::to_string(a.elements.size()) + ";";
    m_areas = std::move(areas);
    chart()->setTitle(title);
    if (shape != m_shape) {
        m_shape = shape;
        rebuild();
        m_zoomed = false;
    } else {
        fillPoints();
    }
    // An unzoomed view fits itself again to each new set of values; a zoomed one is left alone.
    if (!m_zoomed) resetZoom();
    updateTicks();
    // The read-out is made again at the cursor so it shows the new values.
    if (m_cursorIndex >= 0) pointAt(m_cursorIndex);
}

void DataChart::rebuild() {
    QChart* c = chart();
    // The cursor line is among them; a new one is made below.
    c->removeAllSeries();  // deletes them
    m_now.clear();
    m_before.clear();
    m_changed.clear();
    const bool several = m_areas.size() > 1;
    size_t k = 0;
    for (const AreaValues& a : m_areas) {
        for (const std::string& name : a.series) {
            auto* before = new QLineSeries;
            before->setPen(QPen(beforeColor(k), 1.5, Qt::DashLine));
            before->setName("before");
            auto* now = new QLineSeries;
            now->setPen(QPen(nowColor(k), 2.0));
            now->setPointsVisible(true);
            // Examples: one area with one series is named by the area; one complex area gives "re"
            // and "im"; two complex areas give "A re", "A im", "B re" and so on.
            std::string label = several ? a.name : "";
            if (a.series.size() > 1) label += (label.empty() ? "" : " ") + name;
            if (label.empty()) label = a.name;
            now->setName(QString::fromStdString(label));
            auto* changed = new QScatterSeries;
            changed->setName("changed");
            changed->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            changed->setMarkerSize(11);
            changed->setBrush(Qt::NoBrush);
            changed->setPen(QPen(kChanged, 2.0));
            m_before.push_back(before);
            m_now.push_back(now);
            m_changed.push_back(changed);
            // k runs over all series of all areas, picking the colour, and matches the k of
            // fillPoints().
            ++k;
        }
    }
    m_cursor = new QLineSeries;
    m_cursor->setPen(QPen(QColor(0x60, 0x60, 0x60), 1.0, Qt::DotLine));
    // Drawn in the order added: the values before under the values now,
    // the rings of the changed ones on top. The legend names each kind once.
    const auto add = [&](QAbstractSeries* s, bool inLegend) {
        c->addSeries(s);
        s->attachAxis(m_x);
        s->attachAxis(m_y);
        if (!inLegend) hideFromLegend(c, s);
    };
    // Only the first series before and the first changed keep a legend marker, so each kind is
    // named once.
    for (size_t i = 0; i < m_before.size(); ++i) add(m_before[i], i == 0);
    for (QLineSeries* s : m_now) add(s, true);
    for (size_t i = 0; i < m_changed.size(); ++i) add(m_changed[i], i == 0);
    if (!m_changed.empty())
        for (QLegendMarker* m : c->legend()->markers(m_changed.front())) m->setPen(QPen(kChanged, 2.0));
    add(m_cursor, false);
    fillPoints();
}

void DataChart::fillPoints() {
    size_t k = 0;
    for (const AreaValues& a : m_areas) {
        // k stops at the series built, in case the areas hold more series than rebuild() made.
        for (size_t s = 0; s < a.series.size() && k < m_now.size(); ++s, ++k) {
            QList<QPointF> now, before, changed;
            now.reserve(static_cast<qsizetype>(a.elements.size()));
            before.reserve(static_cast<qsizetype>(a.elements.size()));
            for (const AreaElement& el : a.elements) {
                // x is the element index, y the value of series s.
                const QPointF p(static_cast<double>(el.index), el.now[s]);
                now.append(p);
                before.append(QPointF(static_cast<double>(el.index), el.prev[s]));
                // Only changed elements get a ring, at their value now.
                if (el.changed) changed.append(p);
            }
            m_now[k]->replace(now);
            m_before[k]->replace(before);
            m_changed[k]->replace(changed);
        }
    }
    // "before" and "changed" are named only when something changed.
    bool anyChanged = false;
    for (const AreaValues& a : m_areas)
        for (const AreaElement& el : a.elements) anyChanged = anyChanged || el.changed;
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(m_before.empty() ? nullptr : m_before.front()),
                               static_cast<QAbstractSeries*>(m_changed.empty() ? nullptr : m_changed.front())})
        if (s)
            for (QLegendMarker* m : chart()->legend()->markers(s)) m->setVisible(anyChanged);
    // The legend is laid out again so markers shown or hidden take or give back their room.
    chart()->legend()->layout()->invalidate();
}

void DataChart::setXRange(double lo, double hi) {
    // The axis lays out its ticks at once on either change: the larger step
    // goes first, so a jump from a wide to a narrow range (or back) never
    // asks for thousands of ticks on the way.
    const double step = niceStep(hi - lo, 8, 1);
    if (step >= m_x->tickInterval()) {
        m_x->setTickInterval(step);
        m_x->setRange(lo, hi);
    } else {
        m_x->setRange(lo, hi);
        m_x->setTickInterval(step);
    }
}

void DataChart::setYRange(const YRange& r) { m_y->setRange(r.lo, r.hi); }

void DataChart::resetZoom() {
    size_t n = 1;
    // At least 1, so with no elements the x range is -0.5 to 0.5 rather than empty.
    for (const AreaValues& a : m_areas) n = std::max(n, a.elements.size());
    // Half a step beyond the first and last index keeps their points off the edges: 64 elements
    // give -0.5 to 63.5.
    setXRange(-0.5, static_cast<double>(n) - 0.5);
    setYRange(fitRange(m_areas));
    m_zoomed = false;
}

void DataChart::fit() {
    // Whole indices in view, from 0: a range of -0.5 to 63.5 fits over 0 to 63; a view between two
    // indices, say 3.2 to 3.8, gives lo 4 and hi 3 and changes nothing.
    const double lo = std::max(0.0, std::ceil(m_x->min()));
    const double hi = std::floor(m_x->max());
    if (hi < lo) return;
    const bool wasZoomed = m_zoomed;
    setYRange(fitRange(m_areas, static_cast<size_t>(lo), static_cast<size_t>(hi)));
    m_zoomed = wasZoomed;
}

void DataChart::updateTicks() {
    // The first area's format rules the labels; all areas are drawn in one format.
    const AreaFormat f = m_areas.empty() ? AreaFormat{} : m_areas.front().format;
    m_x->setTickInterval(niceStep(m_x->max() - m_x->min(), 8, 1));
    const double lo = m_y->min(), hi = m_y->max();
    // Every category is removed and laid out again from the axis's lower end, so labels match the
    // current range.
    for (const QString& label : m_y->categoriesLabels()) m_y->remove(label);
    m_y->setStartValue(lo);
    for (const AxisTick& t : axisTicks(f, lo, hi, axisStep(f, hi - lo, 6)))
        m_y->append(QString::fromStdString(t.label), t.value);
    m_y->setTitleText(m_areas.empty() ? QString() : QString::fromStdString(axisTitle(f)));
}

void DataChart::updateCursor() {
    // Null until the first rebuild().
    if (!m_cursor) return;
    if (m_cursorIndex < 0) {
        m_cursor->clear();
        return;
    }
    const double x = m_cursorIndex;
    // A vertical line from the bottom to the top of the y range at the cursor's index.
    m_cursor->replace(QList<QPointF>{{x, m_y->min()}, {x, m_y->max()}});
}

void DataChart::pointAt(int index) {
    QString text;
    bool inside = false;
    for (const AreaValues& a : m_areas) {
        // Areas shorter than `index` add nothing; the cursor shows only if some area has that
        // element.
        if (index < 0 || static_cast<size_t>(index) >= a.elements.size()) continue;
        inside = true;
        if (!text.isEmpty()) text += '\n';
        if (m_areas.size() > 1) text += QString::fromStdString(a.name) + ": ";
        text += QString::fromStdString(readoutText(a, static_cast<size_t>(index)));
    }
    m_cursorIndex = inside ? index : -1;
    updateCursor();
    // The signal goes out only when the text differs, so moves within one element emit nothing.
    if (text != m_readout) {
        m_readout = text;
        emit readoutChanged(m_readout);
    }
}

int DataChart::indexAt(const QPointF& pos) {
    // From the plot area and the index axis's range, as the points are laid out.
    const QPointF p = chart()->mapFromScene(mapToScene(pos.toPoint()));
    const QRectF pa = chart()->plotArea();
    // Outside the plot area there is no element; the zero width check guards the division below.
    if (!pa.contains(p) || pa.width() <= 0) return -1;
    // Linear map: plot area from 50, 500 wide, x range -0.5 to 63.5, pointer at 300 gives 31.5,
    // which rounds to 32.
    const double x = m_x->min() + (p.x() - pa.left()) / pa.width() * (m_x->max() - m_x->min());
    return static_cast<int>(std::lround(x));
}

void DataChart::zoomedByUser() { m_zoomed = true; }

void DataChart::mousePressEvent(QMouseEvent* e) {
    // The middle button is kept from the base class, so no rubber band starts while panning.
    if (e->button() == Qt::MiddleButton) {
        m_panning = true;
        m_panFrom = e->position().toPoint();
        e->accept();
        return;
    }
    QChartView::mousePressEvent(e);
}

void DataChart::mouseMoveEvent(QMouseEvent* e) {
    if (m_panning) {
        const QPoint d = e->position().toPoint() - m_panFrom;
        // The start moves with each event, so each scroll is only the motion since the last one.
        m_panFrom = e->position().toPoint();
        chart()->scroll(-d.x(), d.y());
        zoomedByUser();
        e->accept();
    } else {
        QChartView::mouseMoveEvent(e);
    }
    // The read-out follows the pointer while panning too.
    pointAt(indexAt(e->position()));
}

void DataChart::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton) {
        m_panning = false;
        e->accept();
        return;
    }
    // The ranges before the base class handles the release; a change after it means the user
    // zoomed.
    const QPair<qreal, qreal> x(m_x->min(), m_x->max()), y(m_y->min(), m_y->max());
    QChartView::mouseReleaseEvent(e);
    // The rubber band (left) and the zoom out (right) change the ranges.
    if (x != QPair<qreal, qreal>(m_x->min(), m_x->max()) || y != QPair<qreal, qreal>(m_y->min(), m_y->max()))
        zoomedByUser();
}

void DataChart::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    // Wheel up zooms in by 0.8, down zooms out by 1.25.
    const double f = delta > 0 ? 0.8 : 1.25;
    const QRectF pa = chart()->plotArea();
    const QPointF p = chart()->mapFromScene(mapToScene(e->position().toPoint()));
    QRectF r = pa;
    // The wheel zooms the index axis around the pointer; with Ctrl, the values.
    if (e->modifiers() & Qt::ControlModifier) {
        r.setTop(p.y() - (p.y() - pa.top()) * f);
        r.setHeight(pa.height() * f);
    } else {
        // The pointer keeps its place: plot left 0, width 500, pointer at 100, f 0.8 give left 20,
        // width 400, and (100 - 20) / 400 = 100 / 500.
        r.setLeft(p.x() - (p.x() - pa.left()) * f);
        r.setWidth(pa.width() * f);
    }
    // zoomIn() makes the given rectangle the new plot area.
    chart()->zoomIn(r);
    zoomedByUser();
    e->accept();
}

void DataChart::keyPressEvent(QKeyEvent* e) {
    const QRectF pa = chart()->plotArea();
    switch (e->key()) {
    // Arrow keys move by a tenth of the plot area.
    case Qt::Key_Left: chart()->scroll(-pa.width() / 10, 0); break;
    case Qt::Key_Right: chart()->scroll(pa.width() / 10, 0); break;
    case Qt::Key_Up: chart()->scroll(0, pa.height() / 10); break;
    case Qt::Key_Down: chart()->scroll(0, -pa.height() / 10); break;
    case Qt::Key_Plus: chart()->zoom(1.25); break;
    case Qt::Key_Minus: chart()->zoom(0.8); break;
    // Home returns before zoomedByUser(), so the view is unzoomed again.
    case Qt::Key_Home: resetZoom(); return;
    // Other keys go to the base class and leave the zoom flag alone.
    default: QChartView::keyPressEvent(e); return;
    }
    zoomedByUser();
}

void DataChart::leaveEvent(QEvent* e) {
    // Leaving the view clears the read-out and the cursor line.
    pointAt(-1);
    QChartView::leaveEvent(e);
}

}  // namespace kiv::memory
