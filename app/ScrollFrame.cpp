#include "app/ScrollFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

namespace kiv::app {

ScrollFrame::ScrollFrame(QWidget* face) : QMainWindow(nullptr), m_area(new QScrollArea(this)) {
    setObjectName(face->objectName() + "Frame");
    m_area->setObjectName(face->objectName() + "Scroll");
    m_area->setWidgetResizable(false);
    m_area->setWidget(face);  // the face becomes a child: its own window flags go
    setCentralWidget(m_area);
    setWindowTitle(face->windowTitle());
    face->installEventFilter(this);
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollFrame::keepStripInView);
    fitToScreen();
}

// The face belongs to its owner, not to the frame.
ScrollFrame::~ScrollFrame() { takeFace(); }

QWidget* ScrollFrame::face() const { return m_area->widget(); }

QWidget* ScrollFrame::takeFace() {
    QWidget* f = m_area->takeWidget();
    if (f) f->removeEventFilter(this);
    return f;
}

void ScrollFrame::pinTop(QWidget* strip) {
    m_strip = strip;
    keepStripInView(m_area->verticalScrollBar()->value());
}

void ScrollFrame::addStatus(QWidget* line) {
    statusBar()->addWidget(line, 1);
    m_hasStatus = true;
    fitToScreen();
}

void ScrollFrame::keepStripInView(int scrolled) {
    if (!m_strip) return;
    m_strip->move(m_strip->x(), scrolled);
    m_strip->raise();
}

void ScrollFrame::fitToScreen() {
    const QWidget* f = face();
    if (!f) return;
    const int bar = m_area->verticalScrollBar()->sizeHint().width();
    const int status = m_hasStatus ? statusBar()->sizeHint().height() : 0;
    const QSize whole = f->size() + QSize(2 * m_area->frameWidth(), 2 * m_area->frameWidth() + status);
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
    QMainWindow::closeEvent(e);
}

bool ScrollFrame::eventFilter(QObject* obj, QEvent* e) {
    if (obj == face() && e->type() == QEvent::WindowTitleChange) setWindowTitle(face()->windowTitle());
    return QMainWindow::eventFilter(obj, e);
}

}  // namespace kiv::app
