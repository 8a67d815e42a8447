#pragma once
// The link's one transport, put through to whichever line the Connect menu
// opened: one of the serial ports or the built-in simulated target. With no
// line put through it is closed, sends nothing and receives nothing.

#include <string>

#include "link/SerialSettings.h"
#include "link/Transport.h"

namespace kiv::app {

class LineSwitch final : public Transport {
public:
    // Puts `line` through (nullptr: none); it gets the current settings.
    void attach(Transport* line) {
        m_line = line;
        if (m_line) m_line->setSettings(m_settings);
    }
    Transport* line() const { return m_line; }

    bool open() override { return m_line && m_line->open(); }
    void close() override {
        if (m_line) m_line->close();
    }
    bool isOpen() const override { return m_line && m_line->isOpen(); }
    void write(std::string_view chars) override {
        if (m_line) m_line->write(chars);
    }
    std::string readAll() override { return m_line ? m_line->readAll() : std::string(); }
    // Kept for the next line as well: the line speed is a menu setting.
    void setSettings(std::string_view settings) override {
        m_settings = settings;
        if (m_line) m_line->setSettings(settings);
    }

private:
    Transport* m_line = nullptr;
    std::string m_settings{link::kSettings115k};
};

}  // namespace kiv::app
