#pragma once
// The chart of the data memory window: one or more data image areas in one
// format, drawn with Qt Charts. The values now as lines, the values shown
// before as faint dashed lines, changed elements ringed red; x in element
// index, y in the format's unit, both with ticks and a grid. The pointer
// gives a read-out of the element under it; a rubber band or the wheel
// zooms, the middle button or the arrow keys pan.
//
// What is drawn and every text comes from the core (AreaValues, fitRange,
// readoutText); this only draws it.

#include <QChartView>
#include <QString>
#include <vector>

#include "memory/DataFormat.h"

class QLineSeries;
class QScatterSeries;
class QCategoryAxis;
class QValueAxis;

namespace kiv::memory {

class DataChart : public QChartView {
    Q_OBJECT
public:
    explicit DataChart(QWidget* parent = nullptr);

    // Draws `areas`, all in one format; `title` heads the chart. The zoom the
    // user chose stays while the same areas are drawn again (after a step);
    // other areas, or another format, start unzoomed.
    void setAreas(std::vector<AreaValues> areas, const QString& title);
    const std::vector<AreaValues>& areas() const { return m_areas; }

    // The y range to the data of the elements in view; the x range stays.
    void fit();
    // Every element in view, y fitted.
    void resetZoom();
    bool zoomed() const { return m_zoomed; }

    // The read-out at element `index` (what the pointer shows), and the
    // text shown now; empty when the pointer is not over the data.
    void pointAt(int index);
    const QString& readout() const { return m_readout; }

    QValueAxis* xAxis() const { return m_x; }
    // Its labels are the core's (axisTicks), one category per tick.
    QCategoryAxis* yAxis() const { return m_y; }

signals:
    void readoutChanged(const QString& text);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void rebuild();
    void fillPoints();
    void setYRange(const YRange& r);
    void setXRange(double lo, double hi);
    void updateTicks();
    void updateCursor();
    void zoomedByUser();
    int indexAt(const QPointF& pos);

    std::vector<AreaValues> m_areas;
    std::string m_shape;          // what the series were built for: format and area entries
    QValueAxis* m_x = nullptr;
    QCategoryAxis* m_y = nullptr;
    std::vector<QLineSeries*> m_now, m_before;
    std::vector<QScatterSeries*> m_changed;
    QLineSeries* m_cursor = nullptr;
    int m_cursorIndex = -1;
    bool m_zoomed = false;
    bool m_panning = false;
    QPoint m_panFrom;
    QString m_readout;
};

}  // namespace kiv::memory
