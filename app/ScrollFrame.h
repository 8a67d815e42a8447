#pragma once
// A window that holds a fixed-layout window's face in a scroll area: the
// face keeps its twip positions at 100 %, and the frame can be made smaller
// than it (scroll bars appear) to fit today's screens. The face stays owned
// by whoever owns it; its title is the frame's, and closing the frame is
// reported as closed().

#include <QScrollArea>

namespace kiv::app {

class ScrollFrame final : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollFrame(QWidget* face);
    ~ScrollFrame() override;
    ScrollFrame(const ScrollFrame&) = delete;
    ScrollFrame& operator=(const ScrollFrame&) = delete;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    // The face's whole size, or as much of the screen as it can have.
    void fitToScreen();
};

}  // namespace kiv::app
