#include "app/QtLines.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

#include "sim/SimMachine.h"
#include "sim/SimTransport.h"

namespace kiv::app {

// The simulated target in process. It answers inside write(); the answer is
// announced through the event loop, as a serial port's arrival would be.
class SimLine final : public Transport {
public:
    explicit SimLine(std::function<void()> announce)
        : m_machine(sim::makeSimMachine()), m_line(*m_machine), m_announce(std::move(announce)) {}

    bool open() override { return m_line.open(); }
    void close() override { m_line.close(); }
    bool isOpen() const override { return m_line.isOpen(); }
    void write(std::string_view chars) override {
        m_line.write(chars);
        m_announce();
    }
    std::string readAll() override { return m_line.readAll(); }
    void setSettings(std::string_view settings) override { m_line.setSettings(settings); }
    void advance(std::chrono::microseconds dt) { m_line.advance(dt); }

private:
    std::unique_ptr<sim::TargetMachine> m_machine;
    sim::SimTransport m_line;
    std::function<void()> m_announce;
};

QStringList QtLines::systemPorts() {
    QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    const auto usb = [](const QSerialPortInfo& i) {
        return i.hasVendorIdentifier() || i.portName().contains("USB") || i.portName().contains("ACM");
    };
    std::stable_sort(infos.begin(), infos.end(), [&](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        if (usb(a) != usb(b)) return usb(a);
        return a.portName() < b.portName();
    });
    QStringList names;
    for (const QSerialPortInfo& i : infos) names << i.systemLocation();
    return names;
}

QtLines::QtLines(const std::array<QString, 4>& ports, QObject* parent) : QObject(parent) {
    const QStringList listed = systemPorts();
    qsizetype next = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (!ports[i].isEmpty()) m_names[i] = ports[i];
        else if (next < listed.size()) m_names[i] = listed[next++];
    }
}

QtLines::~QtLines() = default;

namespace {

std::unique_ptr<link::SerialTransport> makePort(QtLines& lines, const QString& name, int k) {
    auto port = std::make_unique<link::SerialTransport>();
    port->setPortName(name);
    QObject::connect(port.get(), &link::SerialTransport::dataReady, &lines, &QtLines::dataReady);
    QObject::connect(port.get(), &link::SerialTransport::lost, &lines,
                     [&lines, k](const QString& reason) { emit lines.lost(k, reason); });
    return port;
}

}  // namespace

Transport* QtLines::line(int k) {
    if (k == kSimulated) {
        if (!m_sim)
            m_sim = std::make_unique<SimLine>(
                [this] { QMetaObject::invokeMethod(this, &QtLines::dataReady, Qt::QueuedConnection); });
        return m_sim.get();
    }
    if (k == kOther) {
        if (m_otherName.isEmpty()) return nullptr;
        if (!m_other) m_other = makePort(*this, m_otherName, k);
        return m_other.get();
    }
    if (k < 1 || k > 4) return nullptr;
    const auto i = static_cast<size_t>(k - 1);
    if (m_names[i].isEmpty()) return nullptr;
    if (!m_ports[i]) m_ports[i] = makePort(*this, m_names[i], k);
    return m_ports[i].get();
}

// Called only while no line is connected: the old port is closed already.
void QtLines::setOtherPath(const std::string& path) {
    const QString name = QString::fromStdString(path);
    if (name == m_otherName) return;
    m_otherName = name;
    m_other.reset();
}

void QtLines::wire(ControlModel& model) {
    connect(this, &QtLines::dataReady, this, [&model] { model.onDataReady(); });
    connect(this, &QtLines::lost, this, [&model](int k, const QString& reason) {
        if (model.link().ComPortNo == k) model.portLost(reason.toStdString());
    });
}

std::string QtLines::describe(int k) const {
    if (k == kSimulated) return "the simulated target";
    if (k == kOther) return m_otherName.toStdString();
    return k >= 1 && k <= 4 ? m_names[static_cast<size_t>(k - 1)].toStdString() : std::string();
}

std::string QtLines::openError(int k) const {
    if (k == kOther) return m_other ? m_other->settingsError().toStdString() : std::string();
    if (k < 1 || k > 4 || !m_ports[static_cast<size_t>(k - 1)]) return {};
    return m_ports[static_cast<size_t>(k - 1)]->settingsError().toStdString();
}

bool QtLines::present(int k) {
    if (k < 1 || k > 4) return false;
    // A pseudo-terminal (kivsim) is no listed port, but its file exists.
    const QString& name = m_names[static_cast<size_t>(k - 1)];
    return !name.isEmpty() && (!QSerialPortInfo(name).isNull() || QFileInfo::exists(name));
}

void QtLines::advance(std::chrono::microseconds dt) {
    if (m_sim) m_sim->advance(dt);
}

}  // namespace kiv::app
