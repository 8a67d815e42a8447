/*
 * Paints a PlotSeries as a chart of value against index. setSeries stores the series and schedules
 * a repaint. paintEvent takes one vertical range from both the current and the previous values,
 * always including zero. It spreads the indices across the plot area and maps the values up it.
 * Then it draws the frame, the zero line and the axis labels, the previous values faint, the
 * current values over them, red rings at changed indices, and a legend along the bottom edge.
 */
#include "memory/DataPlot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kiv::memory {

DataPlot::DataPlot(QWidget* parent) : QWidget(parent) {
    setObjectName("picPlot");
    setMinimumSize(240, 160);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void DataPlot::setSeries(PlotSeries s) {
    m_s = std::move(s);
    update();
}

void DataPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(Qt::black);
    if (m_s.now.empty()) {
        p.drawText(rect(), Qt::AlignCenter, "No 16- or 32-bit area to plot");
        return;
    }
    p.drawText(6, fm.ascent() + 4, QString::fromStdString(m_s.name) + QString(" (%1-bit, signed)").arg(m_s.bits));

    // The range covers both images and zero, so the axis is always in view.
    int64_t lo = 0, hi = 0;
    for (const auto* v : {&m_s.now, &m_s.prev})
        for (int64_t x : *v) lo = std::min(lo, x), hi = std::max(hi, x);
    // A flat series, such as all zeros, would make hi - lo zero and divide by zero in yAt;
    // widening the range by one puts the flat values on the bottom edge of the area.
    if (lo == hi) hi = lo + 1;
    // The widest 32-bit signed number sets the left margin, so the label of any value fits
    // whatever width the series has.
    const int labelW = fm.horizontalAdvance("-2147483648") + 8;
    const QRectF area(labelW, fm.height() * 2 + 8, width() - labelW - 12, height() - fm.height() * 4 - 16);
    const size_t n = m_s.now.size();
    const auto xAt = [&](size_t i) {
        // A single value is centred, since n - 1 would be zero.
        return n == 1 ? area.center().x() : area.left() + area.width() * static_cast<double>(i) / static_cast<double>(n - 1);
    };
    const auto yAt = [&](int64_t v) {
        return area.bottom() - area.height() * static_cast<double>(v - lo) / static_cast<double>(hi - lo);
    };

    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawRect(area);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(QPointF(area.left(), yAt(0)), QPointF(area.right(), yAt(0)));
    p.setPen(Qt::black);
    const auto label = [&](int64_t v) {
        p.drawText(QRectF(0, yAt(v) - fm.height() / 2.0, labelW - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v));
    };
    label(hi);
    label(lo);
    // Zero gets its own label only when it lies strictly inside the range; at either end it is
    // already labelled as hi or lo.
    if (lo < 0 && hi > 0) label(0);
    const double below = area.bottom() + fm.ascent() + 4;
    p.drawText(QPointF(area.left(), below), "0");
    const QString last = QString::number(n - 1);
    p.drawText(QPointF(area.right() - fm.horizontalAdvance(last), below), last);

    const auto series = [&](const std::vector<int64_t>& v, QColor line, double dot) {
        QPainterPath path;
        for (size_t i = 0; i < v.size(); ++i) {
            const QPointF pt(xAt(i), yAt(v[i]));
            if (i == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
        p.setPen(QPen(line, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(line);
        for (size_t i = 0; i < v.size(); ++i) p.drawEllipse(QPointF(xAt(i), yAt(v[i])), dot, dot);
    };
    // The previous values are drawn first, so the current line and dots lie on top wherever the
    // two coincide.
    series(m_s.prev, QColor(0xC8, 0xC8, 0xE8), 2.0);  // before: faint
    series(m_s.now, QColor(0x00, 0x00, 0xC0), 2.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xFF, 0x00, 0x00), 2.0));
    for (size_t i = 0; i < n; ++i)
        if (m_s.changed[i]) p.drawEllipse(QPointF(xAt(i), yAt(m_s.now[i])), 5.0, 5.0);

    // Legend.
    const double ly = height() - 6.0;
    double lx = area.left();
    for (const auto& [text, color] : {std::pair{"now", QColor(0x00, 0x00, 0xC0)},
                                      std::pair{"before", QColor(0xC8, 0xC8, 0xE8)},
                                      std::pair{"changed", QColor(0xFF, 0x00, 0x00)}}) {
        p.setPen(QPen(color, 2.0));
        p.drawLine(QPointF(lx, ly - fm.ascent() / 2.0), QPointF(lx + 14, ly - fm.ascent() / 2.0));
        p.setPen(Qt::black);
        p.drawText(QPointF(lx + 18, ly), text);
        lx += 18 + fm.horizontalAdvance(text) + 16;
    }
}

}  // namespace kiv::memory
