#pragma once
// Test support for the link: a scripted transport, a UiPort that records what
// the link shows and advances virtual ticks on pump(), and a minimal stand-in
// for the target agent that answers requests from a flat memory and models
// what the downloaded routines do to it. No sleeps anywhere.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/Hex.h"
#include "link/Frames.h"
#include "link/Link.h"
#include "support/RecordingUi.h"

namespace kiv::test {

// Response frames as the agent sends them, checksums computed.
inline std::string withSum(std::string f) { return f + text::hexFixed(link::frameSum(f), 2); }
inline std::string respV(uint32_t adr, std::span<const uint8_t> data) {
    std::string f = withSum("V0A" + text::hexFixed(adr, 6) + text::hexFixed(static_cast<uint32_t>(data.size()), 4));
    for (uint8_t b : data) f += text::hexFixed(b, 2);
    return withSum(f);
}
inline std::string respN(uint8_t code) { return withSum("N02" + text::hexFixed(code, 2)); }
inline std::string respL(std::string_view name) { return withSum("L06" + std::string(name)); }
inline const std::string kRespDebug = "-008D";
inline const std::string kRespRunDone = "&0086";

class ScriptedTransport : public Transport {
public:
    bool opened = true;
    std::vector<std::string> writes;
    // Answers each write; its text is delivered on the next readAll(). Empty
    // text means no answer.
    std::function<std::string(const std::string&)> responder;
    const int32_t* tick = nullptr;  // the link's TickCnt, for timed deliveries

    // `text` arrives when TickCnt has reached `atTick`.
    void deliverAt(int32_t atTick, std::string text) { m_timed.emplace(atTick, std::move(text)); }
    bool hasPending() {
        release();
        return !m_inbox.empty();
    }

    bool open() override { return opened = true; }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    void write(std::string_view chars) override {
        writes.emplace_back(chars);
        if (responder) m_inbox += responder(writes.back());
    }
    std::string readAll() override {
        release();
        return std::exchange(m_inbox, {});
    }
    void setSettings(std::string_view) override {}

private:
    void release() {
        while (!m_timed.empty() && tick && m_timed.begin()->first <= *tick) {
            m_inbox += m_timed.begin()->second;
            m_timed.erase(m_timed.begin());
        }
    }
    std::multimap<int32_t, std::string> m_timed;
    std::string m_inbox;
};

// The recording desktop of the link's tests: one pump() is one event, data
// that has arrived (as the port's signal would) or else the next timer tick.
class LinkUi : public RecordingUi {
public:
    std::function<void()> onPump;  // runs inside a wait, as a user's click would
    link::Link* link = nullptr;
    ScriptedTransport* tx = nullptr;

    void pump() override {
        if (onPump) onPump();
        if (tx && tx->hasPending()) link->onDataReady();
        else link->tick();
    }
};

// A link wired to the fakes, port 3 open, nothing heard from the target yet.
struct LinkRig {
    ScriptedTransport tx;
    LinkUi ui;
    link::Link link{tx, ui};
    LinkRig() {
        ui.link = &link;
        ui.tx = &tx;
        tx.tick = &link.TickCnt;
        link.ComPortNo = 3;
    }
    // Received characters, parsed at once.
    void feed(std::string_view chars) {
        link.RxBuf += chars;
        link.ParseRx();
    }
};

// Answers R, W and X requests from `mem` (the target's address space) and
// models the routines the link downloads by their documented effect: LEA code
// read and write through the transfer buffer, the word search and the CRC
// (whose results come from `crcResults`, keyed by start address).
struct MiniAgent {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x50000);
    std::vector<uint8_t> leaCode = std::vector<uint8_t>(0x4000);  // LEA code memory, byte addresses
    std::map<uint32_t, uint16_t> crcResults;
    bool answerReads = true;

    uint32_t u16(uint32_t a) const { return mem[a] | mem[a + 1] << 8; }
    uint32_t u20(uint32_t a) const { return u16(a) | (u16(a + 2) & 0xF) << 16; }
    void put(uint32_t a, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) mem[a + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::string operator()(const std::string& req) {
        const auto hex = [&](size_t at, size_t n) { return static_cast<uint32_t>(std::stoul(req.substr(at, n), nullptr, 16)); };
        if (req.size() < 15) return {};
        const uint32_t adr = hex(3, 6), cnt = hex(9, 4);
        switch (req[0]) {
        case 'R':
            return answerReads ? respV(adr, std::span(mem).subspan(adr, cnt)) : std::string();
        case 'W':
            for (uint32_t i = 0; i < cnt; ++i) mem[adr + i] = static_cast<uint8_t>(hex(15 + 2 * i, 2));
            return respN(0);
        case 'X':
            run(adr);
            return kRespRunDone;
        }
        return {};
    }

    void run(uint32_t adr) {
        const uint32_t code = u16(0x1C02), buf = u20(0x1C04), bytes = 4 * u16(0x1C08);
        if (adr == 0x1C40) std::copy_n(leaCode.begin() + code, bytes, mem.begin() + buf);
        if (adr == 0x1C96) std::copy_n(mem.begin() + buf, bytes, leaCode.begin() + code);
        if (adr == 0x1C10) put(0x1C0C, crcResults[u20(0x1C04)], 2);
        if (adr == 0x1D12) {
            const uint32_t end = u20(0x1C04), value = u16(0x1C08), mask = u16(0x1C0C);
            uint32_t a = u20(0x1C00);
            while (a < end && (u16(a) & mask) != value) a += 2;
            put(0x1C00, a, 4);
            if (a < end) put(0x1C04, u16(a), 2);
        }
    }
};

}  // namespace kiv::test
