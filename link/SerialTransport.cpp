#include "link/SerialTransport.h"

namespace kiv::link {

namespace {

QSerialPort::Parity toQt(SerialSettings::Parity p) {
    switch (p) {
    case SerialSettings::Parity::Even: return QSerialPort::EvenParity;
    case SerialSettings::Parity::Odd: return QSerialPort::OddParity;
    case SerialSettings::Parity::Mark: return QSerialPort::MarkParity;
    case SerialSettings::Parity::Space: return QSerialPort::SpaceParity;
    case SerialSettings::Parity::None: break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits toQt(SerialSettings::StopBits s) {
    switch (s) {
    case SerialSettings::StopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case SerialSettings::StopBits::Two: return QSerialPort::TwoStop;
    case SerialSettings::StopBits::One: break;
    }
    return QSerialPort::OneStop;
}

}  // namespace

SerialTransport::SerialTransport(QObject* parent) : QObject(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &SerialTransport::dataReady);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        switch (e) {
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
        case QSerialPort::DeviceNotFoundError:
        case QSerialPort::PermissionError:
            break;
        default:
            return;  // open failures are reported by open(); time-outs are the link's business
        }
        if (!m_port.isOpen()) return;
        // A reason that reads the same every time: the system's own text
        // changes with the driver, the moment and the language.
        const QString reason = e == QSerialPort::PermissionError ? QStringLiteral("access to the device withdrawn")
                                                                 : QStringLiteral("device removed or closed");
        m_port.close();
        m_port.clearError();
        emit lost(reason);
    });
}

void SerialTransport::setPortName(const QString& name) { m_port.setPortName(name); }

bool SerialTransport::apply() {
    const bool ok = m_port.setBaudRate(static_cast<qint32>(m_settings.baud)) &&
                    m_port.setParity(toQt(m_settings.parity)) &&
                    m_port.setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits)) &&
                    m_port.setStopBits(toQt(m_settings.stopBits)) &&
                    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_error = ok ? QString() : m_port.errorString();
    return ok;
}

bool SerialTransport::open() {
    if (m_port.isOpen()) return true;
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        return false;
    }
    if (!apply()) {
        m_port.close();
        return false;
    }
    m_port.clear();  // nothing from before the connection counts
    return true;
}

void SerialTransport::close() { m_port.close(); }

void SerialTransport::write(std::string_view chars) {
    if (!m_port.isOpen()) return;
    m_port.write(chars.data(), static_cast<qint64>(chars.size()));
    // Hands the frame to the driver now: otherwise it leaves only when the
    // event loop next runs, after whatever repaint is queued before it.
    m_port.flush();
}

std::string SerialTransport::readAll() {
    const QByteArray bytes = m_port.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void SerialTransport::setSettings(std::string_view settings) {
    const auto parsed = parseSerialSettings(settings);
    if (!parsed) {
        m_error = QStringLiteral("invalid port settings '%1'")
                      .arg(QString::fromUtf8(settings.data(), static_cast<qsizetype>(settings.size())));
        return;
    }
    m_settings = *parsed;
    m_error.clear();
    if (m_port.isOpen()) apply();
}

}  // namespace kiv::link
