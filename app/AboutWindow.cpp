#include "app/AboutWindow.h"

#include <QHBoxLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kiv::app {

QString AboutWindow::systemInfoTool() {
    // Windows has one tool; the Linux desktops each bring their own.
    for (const char* name : {"msinfo32", "kinfocenter", "hardinfo2", "hardinfo", "xfce4-about", "lshw-gtk"}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty()) return path;
    }
    return {};
}

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About Kiv_Controller");
    lblTitle = new QLabel("Kiv_Controller", this);
    lblTitle->setObjectName("lblTitle");
    QFont big = lblTitle->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(QStringLiteral("Version %1").arg(KIV_VERSION), this);
    lblVersion->setObjectName("lblVersion");
    auto* lblDescription =
        new QLabel("Debugger and controller for the Low-Energy Accelerator (LEA) of MSP430FR microcontrollers, "
                   "over the KIV link.",
                   this);
    lblDescription->setWordWrap(true);

    const QString tool = systemInfoTool();
    cmdSysInfo = new QPushButton("&System Info...", this);
    cmdSysInfo->setObjectName("cmdSysInfo");
    cmdSysInfo->setEnabled(!tool.isEmpty());
    cmdSysInfo->setToolTip(tool.isEmpty() ? "No system-information program found on this system" : tool);
    connect(cmdSysInfo, &QPushButton::clicked, this, [tool] { QProcess::startDetached(tool, {}); });
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSysInfo);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblVersion);
    layout->addWidget(lblDescription);
    layout->addLayout(buttons);
}

}  // namespace kiv::app
