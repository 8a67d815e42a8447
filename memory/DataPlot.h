#pragma once
// A 16- or 32-bit data area drawn as a plot: value against index, the
// values shown before faint behind the current ones, changed points ringed
// red. Draws what it is given; the data memory window feeds it.

#include <QWidget>

#include "memory/DataMemModel.h"

namespace kiv::memory {

class DataPlot : public QWidget {
    Q_OBJECT
public:
    explicit DataPlot(QWidget* parent = nullptr);
    void setSeries(PlotSeries s);
    const PlotSeries& series() const { return m_s; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    PlotSeries m_s;
};

}  // namespace kiv::memory
