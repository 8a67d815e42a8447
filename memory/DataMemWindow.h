#pragma once
// The data memory window "Data Memory Image - " + title: the named areas of
// the data image as rows of hex values (changed ones red), a button per
// preset (btnCmd_0 … btnCmd_15), Refresh (btnRef) and Reload (btnReload),
// and a chart of one 16- or 32-bit area chosen in cmbPlot, read in the
// format chosen in cmbFormat, with the areas of the same format ticked in
// btnOverlay drawn beside it. Fit (btnFit), Reset zoom (btnZoomReset), and
// the exports of the plotted values as CSV (btnCsv) and of the chart as PNG
// (btnPng). It draws what the model decided and forwards the clicks.

#include <QWidget>
#include <array>
#include <set>

#include "memory/DataMemModel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kiv::memory {

class DataChart;

class DataMemWindow : public QWidget, public DataMemView {
    Q_OBJECT
public:
    static constexpr int kPresetButtons = 16;
    static constexpr double kRowTop = 360, kRowH = 180;
    // Twips: the row's address, the LEA word address (purple), the values.
    static constexpr double kAdrX = 60, kLeaWordX = 780, kValueX = 1200;

    explicit DataMemWindow(DataMemModel& model, QWidget* parent = nullptr);
    ~DataMemWindow() override;

    // DataMemView
    void dataChanged() override;

    int px(double twips) const;
    DataChart* chart() const { return m_chart; }
    // Chooses the area the chart shows (an entry index among model().plottable()).
    void choosePlot(int entry);
    int plotEntry() const { return m_plotEntry; }
    // Ticks or unticks an area of the same format to share the chart.
    void setOverlay(int entry, bool shown);
    // The entries the chart shows: the chosen one first.
    std::vector<int> plotted() const;

    // What btnCsv and btnPng do once their file dialog named the file.
    bool exportCsvTo(const QString& path);
    bool exportPngTo(const QString& path);

signals:
    void closed();         // the user closed the window
    void formatChosen();   // the user chose a format for an area

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    friend class MemCanvas;
    void updatePlotChoices();
    void updateFormatChoices();
    void updateOverlayMenu();
    void updatePlot();

    DataMemModel& m_model;
    QWidget* m_canvas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_btnRef = nullptr;
    QPushButton* m_btnReload = nullptr;
    std::array<QPushButton*, kPresetButtons> m_btnCmd{};
    QComboBox* m_cmbPlot = nullptr;
    QComboBox* m_cmbFormat = nullptr;
    QToolButton* m_btnOverlay = nullptr;
    QLabel* m_lblReadout = nullptr;
    DataChart* m_chart = nullptr;
    int m_plotEntry = -1;
    std::set<int> m_overlay;
};

}  // namespace kiv::memory
