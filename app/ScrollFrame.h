#pragma once
// A window that holds a fixed-layout window's face in a scroll area: the
// face keeps its twip positions at 100 %, and the frame can be made smaller
// than it (scroll bars appear) to fit today's screens. The face stays owned
// by whoever owns it; its title is the frame's, and closing the frame is
// reported as closed().
//
// A strip along the face's top (its controls) can be kept in view while the
// face scrolls up and down, and a status line can sit below the scrolled
// area, always visible.

#include <QMainWindow>
#include <QPointer>

class QScrollArea;

namespace kiv::app {

class ScrollFrame final : public QMainWindow {
    Q_OBJECT
public:
    explicit ScrollFrame(QWidget* face);
    ~ScrollFrame() override;
    ScrollFrame(const ScrollFrame&) = delete;
    ScrollFrame& operator=(const ScrollFrame&) = delete;

    QScrollArea* area() const { return m_area; }
    QWidget* face() const;
    // Gives the face back to its owner (as a window of its own again).
    QWidget* takeFace();
    // `strip`, a child of the face at its top, stays at the top of the
    // visible part while the face scrolls vertically; it scrolls sideways
    // with the face.
    void pinTop(QWidget* strip);
    // `line` moves into the frame's status bar, below the scrolled area.
    void addStatus(QWidget* line);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    // The face's whole size, or as much of the screen as it can have.
    void fitToScreen();
    void keepStripInView(int scrolled);

    QScrollArea* m_area;
    QPointer<QWidget> m_strip;
    bool m_hasStatus = false;
};

}  // namespace kiv::app
