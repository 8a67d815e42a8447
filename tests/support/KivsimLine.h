#pragma once
// The controller's link through QSerialPort to the kivsim process on its
// pseudo-terminal, unpaced, in real time: ticks come from the clock as the
// control window's 50 ms timer gives them, data is parsed as it arrives.
// For the end-to-end tests over a real line; timing belongs to the benches.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <memory>

#include "link/Link.h"
#include "link/SerialTransport.h"
#include "support/RecordingUi.h"

namespace kiv::test {

class ClockUi : public RecordingUi {
public:
    link::Link* link = nullptr;
    QElapsedTimer clock;
    qint64 nextTick = 50;
    ClockUi() { clock.start(); }
    void pump() override {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        while (clock.elapsed() >= nextTick) {
            nextTick += 50;
            link->tick();
        }
    }
    void processPending() override { QCoreApplication::processEvents(); }
};

class KivsimLine {
public:
    ~KivsimLine() { stop(); }

    // Starts kivsim (unpaced, agent in Debug-Mode, plus `extra` options) and
    // opens its terminal; false when either fails.
    bool start(const QStringList& extra = {}) {
        m_sim.start(KIVSIM_EXE, QStringList{"--baud", "0", "--mode", "debug"} + extra);
        if (!m_sim.waitForStarted(5000) || !m_sim.waitForReadyRead(5000)) return false;
        tx.setPortName(QString::fromLocal8Bit(m_sim.readLine()).trimmed());
        if (!tx.open()) return false;
        link = std::make_unique<link::Link>(tx, ui);
        ui.link = link.get();
        QObject::connect(&tx, &link::SerialTransport::dataReady, [this] { link->onDataReady(); });
        link->ComPortNo = 1;
        return true;
    }
    void stop() {
        if (m_sim.state() == QProcess::NotRunning) return;
        m_sim.terminate();
        if (!m_sim.waitForFinished(5000)) m_sim.kill();
    }
    // Debug-Mode as the target confirms it; false after five seconds without.
    bool debugMode() {
        link->DebugMode();
        QElapsedTimer waited;
        waited.start();
        while (link->LinkMode != 2 && waited.elapsed() < 5000) ui.pump();
        return link->LinkMode == 2;
    }

    link::SerialTransport tx;
    ClockUi ui;
    std::unique_ptr<link::Link> link;

private:
    QProcess m_sim;
};

}  // namespace kiv::test
