// kivctl dim --png: the data memory window's chart, drawn without a window
// (Qt's offscreen platform) and encoded as PNG. A module of its own that
// kivctl loads only when a chart is asked for, so that no other command
// pays for loading Qt at its start. Only the Qt build has it.
#include <QApplication>
#include <QBuffer>
#include <QPixmap>
#include <memory>

#include "cli/KivCtl.h"
#include "memory/DataChart.h"

namespace kiv::cli {
namespace {

std::optional<std::string> renderChartPng(const std::vector<memory::AreaValues>& areas, const std::string& title,
                                          std::string& error) {
    static int argc = 1;
    static char name[] = "kivctl";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        // A command-line tool draws off screen, display or not.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    memory::DataChart chart;
    chart.resize(900, 540);
    chart.setAreas(areas, QString::fromStdString(title));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!chart.grab().save(&buf, "PNG")) {
        error = "PNG encoding failed";
        return std::nullopt;
    }
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace
}  // namespace kiv::cli

// The one name kivctl looks up in the module.
extern "C" __attribute__((visibility("default"))) kiv::cli::ChartRendererFn kivctlChartPngRenderer() {
    return &kiv::cli::renderChartPng;
}
