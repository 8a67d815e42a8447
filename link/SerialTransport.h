#pragma once
// The KIV link over a real serial line (or a pseudo-terminal), with
// QSerialPort. The owner connects dataReady() to the link's onDataReady(), so
// responses are parsed as they arrive rather than on the next timer tick.

#include <QObject>
#include <QSerialPort>
#include <QString>

#include "link/SerialSettings.h"
#include "link/Transport.h"

namespace kiv::link {

class SerialTransport : public QObject, public kiv::Transport {
    Q_OBJECT
public:
    explicit SerialTransport(QObject* parent = nullptr);

    // System name of the port ("/dev/ttyUSB0", "COM3"); used by the next open().
    void setPortName(const QString& name);
    QString portName() const { return m_port.portName(); }

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    void write(std::string_view chars) override;
    std::string readAll() override;
    // "115200,n,8,1" or "256000,n,8,1" (any valid settings string); applied at
    // once when the port is open. Text that does not parse leaves the current
    // settings and is reported by settingsError().
    void setSettings(std::string_view settings) override;

    const SerialSettings& settings() const { return m_settings; }
    // Why the last open() or setSettings() failed; empty after a success.
    QString settingsError() const { return m_error; }

signals:
    void dataReady();
    // The open port failed under us (device removed, hang-up, the far end of
    // a pseudo-terminal closed). The port is already closed: a hung-up line
    // would otherwise keep signalling and spin the event loop.
    void lost(const QString& reason);

private:
    bool apply();

    QSerialPort m_port;
    SerialSettings m_settings;
    QString m_error;
};

}  // namespace kiv::link
