#pragma once
// Answers the next modal dialog of type D (a file dialog, an input box, a
// message box) once it is up, as the user would: the test triggers what
// opens it, and `answer` types, picks and clicks in it.

#include <QApplication>
#include <QTimer>
#include <functional>

namespace kiv::test {

template <class D>
void whenDialogOpens(std::function<void(D*)> answer) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(d);
        }
    });
    poll->start();
}

}  // namespace kiv::test
