#include "app/SplashWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "app/Twips.h"

namespace kiv::app {

void SetTopMost(QWidget* window, bool flag) {
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == flag) return;
    // Changing a window flag recreates the native window hidden and may let
    // the window manager place it anew: geometry and visibility are put back.
    const QRect geometry = window->geometry();
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, flag);
    window->setGeometry(geometry);
    if (visible) window->show();
}

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("frmSplash");
    auto* title = new QLabel(QStringLiteral("Kiv_Controller V%1").arg(KIV_VERSION), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    auto* sub = new QLabel("LEA debugger and controller", this);
    lblActionHL = new QLabel(this);
    lblActionHL->setObjectName("lblActionHL");
    QFont bold = lblActionHL->font();
    bold.setBold(true);
    lblActionHL->setFont(bold);
    lblAction = new QLabel(this);
    lblAction->setObjectName("lblAction");
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(sub), static_cast<QWidget*>(lblActionHL),
                       static_cast<QWidget*>(lblAction)})
        layout->addWidget(w);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("QWidget#frmSplash { background: #FFFFF0; border: 1px solid #808080; }");
    const int dpi = logicalDpiX();
    resize(twipsToPixels(5400, dpi), twipsToPixels(1800, dpi));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

void SplashWindow::apply(const SplashState& state) {
    lblActionHL->setText(QString::fromStdString(state.lblActionHL));
    lblAction->setText(QString::fromStdString(state.lblAction));
    if (state.shown) {
        show();
        SetTopMost(this, state.topMost);
        raise();
    } else {
        SetTopMost(this, false);
        hide();
    }
}

}  // namespace kiv::app
