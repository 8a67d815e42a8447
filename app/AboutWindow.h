#pragma once
// The about window: product title, version, and a button that starts the
// system's system-information tool (disabled when the system has none).

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace kiv::app {

class AboutWindow final : public QDialog {
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    // The first system-information program found on the PATH; empty if none.
    static QString systemInfoTool();

    QLabel* lblTitle;
    QLabel* lblVersion;
    QPushButton* cmdSysInfo;
    QPushButton* cmdOK;
};

}  // namespace kiv::app
