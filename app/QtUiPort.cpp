#include "app/QtUiPort.h"

#include <QCoreApplication>
#include <QDate>
#include <QMessageBox>
#include <QTime>
#include <iostream>

namespace kiv::app {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr const char* kBoxTitle = "Kiv_Controller";

}  // namespace

void QtUiPort::attach(QWidget* owner, QListWidget* lstEvnt, QWidget* splash) {
    m_owner = owner;
    m_log = lstEvnt;
    m_splash = splash;
}

void QtUiPort::message(std::string_view text) {
    ++m_boxes;
    if (m_headless) {
        std::cerr << "message box: " << text << std::endl;
        return;
    }
    QMessageBox box(QMessageBox::Information, kBoxTitle, qs(text), QMessageBox::Ok, m_owner);
    // A box of the start-up (a bad LeaDef.def line) comes while the splash
    // window stays on top of everything.
    if (m_splash && m_splash->isVisible()) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool QtUiPort::askYesNo(std::string_view text) {
    if (m_headless) {
        std::cerr << "question box (answered No): " << text << std::endl;
        return false;
    }
    return QMessageBox::question(m_owner, kBoxTitle, qs(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtUiPort::log(std::string_view line) {
    if (!m_log) return;
    m_log->addItem(qs(line));
    ++m_logged;
    m_log->scrollToBottom();
}

void QtUiPort::appendToLastLog(std::string_view s) {
    if (!m_log) return;
    if (m_log->count() == 0) {
        m_log->addItem(QString());
        ++m_logged;
    }
    QListWidgetItem* last = m_log->item(m_log->count() - 1);
    last->setText(last->text() + qs(s));
}

size_t QtUiPort::logCount() const { return m_logged; }

// Lines are only ever added at the end and removed all at once (Clear), so
// line `index` of all those logged is the row counted back from the end; a
// line cleared away is not extended.
void QtUiPort::appendToLog(size_t index, std::string_view s) {
    if (!m_log || index >= m_logged) return;
    const size_t back = m_logged - index;
    const auto rows = static_cast<size_t>(m_log->count());
    if (back > rows) return;
    QListWidgetItem* line = m_log->item(static_cast<int>(rows - back));
    line->setText(line->text() + qs(s));
}

void QtUiPort::pump() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

void QtUiPort::processPending() { QCoreApplication::processEvents(); }

std::string QtUiPort::timeOfDay() { return QTime::currentTime().toString("hh:mm:ss").toStdString(); }

std::string QtUiPort::dateText() { return QDate::currentDate().toString("MM-dd-yyyy").toStdString(); }

}  // namespace kiv::app
