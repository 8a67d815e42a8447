#pragma once
// The serial line to the target, as the core sees it. A real serial port, the
// in-process simulated target and a pseudo-terminal are interchangeable.

#include <string>
#include <string_view>

namespace kiv {

struct Transport {
    virtual ~Transport() = default;
    // Opens the line with the current settings; false when it cannot be opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues characters for sending; never blocks for the line's pace.
    virtual void write(std::string_view chars) = 0;
    // Everything received since the last call; empty when nothing came.
    virtual std::string readAll() = 0;
    // Line speed as a settings string, "115200,n,8,1" or "256000,n,8,1".
    virtual void setSettings(std::string_view settings) = 0;
};

}  // namespace kiv
