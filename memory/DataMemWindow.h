#pragma once
// The data memory window "Data Memory Image - " + title: the named areas of
// the data image as rows of hex values (changed ones red), a button per
// preset (btnCmd_0 … btnCmd_15), Refresh (btnRef) and Reload (btnReload),
// and a plot of one 16- or 32-bit area chosen in cmbPlot. It draws what the
// model decided and forwards the clicks.

#include <QWidget>
#include <array>

#include "memory/DataMemModel.h"

class QComboBox;
class QPushButton;
class QScrollArea;

namespace kiv::memory {

class DataPlot;

class DataMemWindow : public QWidget, public DataMemView {
    Q_OBJECT
public:
    static constexpr int kPresetButtons = 16;
    static constexpr double kRowTop = 360, kRowH = 180, kValueX = 1020;

    explicit DataMemWindow(DataMemModel& model, QWidget* parent = nullptr);
    ~DataMemWindow() override;

    // DataMemView
    void dataChanged() override;

    int px(double twips) const;
    DataPlot* plot() const { return m_plot; }
    // Chooses the area the plot shows (an entry index among model().plottable()).
    void choosePlot(int entry);

signals:
    void closed();  // the user closed the window

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    friend class MemCanvas;
    void updatePlotChoices();
    void updatePlot();

    DataMemModel& m_model;
    QWidget* m_canvas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_btnRef = nullptr;
    QPushButton* m_btnReload = nullptr;
    std::array<QPushButton*, kPresetButtons> m_btnCmd{};
    QComboBox* m_cmbPlot = nullptr;
    DataPlot* m_plot = nullptr;
    int m_plotEntry = -1;
};

}  // namespace kiv::memory
