#pragma once
// The lines of the Connect menu on this desktop: Com1..Com4 are serial ports
// (by default the first four the system lists, USB adapters first; each can
// be named on the command line), the item after them is the built-in
// simulated target, created on first use, and "Other Port…" any device the
// user names. dataReady() is emitted when a line
// has received something, so the link parses at line speed.

#include <QObject>
#include <QString>
#include <array>
#include <memory>

#include "app/ControlModel.h"
#include "link/SerialTransport.h"

namespace kiv::app {

class SimLine;

class QtLines final : public QObject, public Lines {
    Q_OBJECT
public:
    // `ports[k-1]`: the device of Com k given on the command line, or empty
    // for the system's default.
    explicit QtLines(const std::array<QString, 4>& ports, QObject* parent = nullptr);
    ~QtLines() override;

    // The device of Com k (1..4); empty when the system has none for it.
    QString portName(int k) const { return m_names[static_cast<size_t>(k - 1)]; }
    // The ports the system lists now, USB adapters first.
    static QStringList systemPorts();

    Transport* line(int k) override;
    void setOtherPath(const std::string& path) override;
    std::string describe(int k) const override;
    std::string openError(int k) const override;
    bool present(int k) override;
    void advance(std::chrono::microseconds dt) override;

    // Data arrival parses at once; the connected port's loss disconnects it.
    void wire(ControlModel& model);

signals:
    void dataReady();
    // Com k's port failed while open; it has been closed.
    void lost(int k, const QString& reason);

private:
    std::array<QString, 4> m_names;
    std::array<std::unique_ptr<link::SerialTransport>, 4> m_ports;
    QString m_otherName;  // "Other Port…": the device the user named last
    std::unique_ptr<link::SerialTransport> m_other;
    std::unique_ptr<SimLine> m_sim;
};

}  // namespace kiv::app
