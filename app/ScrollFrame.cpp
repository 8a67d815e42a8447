#include "app/ScrollFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

namespace kiv::app {

ScrollFrame::ScrollFrame(QWidget* face) : QScrollArea(nullptr) {
    setObjectName(face->objectName() + "Frame");
    setWidgetResizable(false);
    setWidget(face);  // the face becomes a child: its own window flags go
    setWindowTitle(face->windowTitle());
    face->installEventFilter(this);
    fitToScreen();
}

// The face belongs to its owner, not to the frame.
ScrollFrame::~ScrollFrame() {
    if (QWidget* face = takeWidget()) face->removeEventFilter(this);
}

void ScrollFrame::fitToScreen() {
    const QWidget* face = widget();
    const int bar = verticalScrollBar()->sizeHint().width();
    const QSize whole = face->size() + QSize(2 * frameWidth(), 2 * frameWidth());
    QSize size = whole;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Room for the title bar and the panel of a small screen; a frame
        // cut in height needs the width of its vertical scroll bar besides.
        const QSize avail = screen->availableGeometry().size() - QSize(16, 48);
        if (size.height() > avail.height()) size = QSize(size.width() + bar, avail.height());
        if (size.width() > avail.width()) size.setWidth(avail.width());
    }
    setMaximumSize(whole + QSize(bar, bar));
    resize(size);
}

void ScrollFrame::closeEvent(QCloseEvent* e) {
    emit closed();
    QScrollArea::closeEvent(e);
}

bool ScrollFrame::eventFilter(QObject* obj, QEvent* e) {
    if (obj == widget() && e->type() == QEvent::WindowTitleChange) setWindowTitle(widget()->windowTitle());
    return QScrollArea::eventFilter(obj, e);
}

}  // namespace kiv::app
