#include "memory/DataImage.h"

#include <iterator>
#include <optional>

#include "text/FileRead.h"
#include "text/GetToken.h"
#include "text/Hex.h"
#include "text/ParseNum.h"
#include "text/Trim.h"

namespace kiv::memory {

namespace {

struct Field {
    int line;
    std::string text;
};

// Fields lose their spaces and tabs.
constexpr std::string_view kBlanks = " \t";

// A line of the file as a message quotes it: a few dozen printable
// characters, however long or strange the line.
std::string quote(std::string_view s) { return text::printable(s, 60); }

// The file's fields, as the loader has always read it: commas end fields,
// quotes protect commas and are dropped.
std::vector<Field> readFields(std::istream& in) {
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<Field> fields;
    int line = 1;
    size_t i = 0;
    while (i <= all.size()) {
        // One line: up to CR LF, LF or CR alone (files saved with any of
        // the three read alike).
        size_t end = all.find_first_of("\r\n", i);
        if (end == std::string::npos) end = all.size();
        const std::string_view text(all.data() + i, end - i);
        size_t k = 0;
        do {
            while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
            std::string value;
            if (k < text.size() && text[k] == '"') {
                const size_t close = text.find('"', k + 1);
                value = std::string(text.substr(k + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                         : close - k - 1));
                k = close == std::string_view::npos ? text.size() : close + 1;
                const size_t comma = text.find(',', k);
                k = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
            } else {
                const size_t comma = text.find(',', k);
                value = std::string(text::trimmed(text.substr(k, comma == std::string_view::npos ? std::string_view::npos
                                                                                           : comma - k),
                                                    kBlanks));
                k = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
            }
            fields.push_back({line, std::move(value)});
        } while (k <= text.size());
        if (end == all.size()) break;
        i = end + (all.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++line;
    }
    return fields;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

class Loader {
public:
    Loader(DataImg& img) : m_img(img) {}

    DimFile run(std::istream& in) {
        for (const Field& f : readFields(in)) {
            if (!field(f)) break;
        }
        flush();
        return std::move(m_out);
    }

private:
    // False ends the reading.
    bool field(const Field& f) {
        const std::string& t = f.text;
        if (t.empty() || t[0] == '/') return true;
        if (startsWith(t, "Title:")) {
            m_out.title = std::string(text::trimmed(std::string_view(t).substr(6), kBlanks));
            return true;
        }
        for (const auto& [key, kind] : {std::pair{"Load:", DimKind::Preset}, std::pair{"Block:", DimKind::Block},
                                        std::pair{"Label:", DimKind::Label}}) {
            const std::string_view k(key);
            if (startsWith(t, k)) return newEntry(f, std::string(text::trimmed(std::string_view(t).substr(k.size()), kBlanks)), kind);
        }
        if (startsWith(t, "0x")) return addressLine(f);
        return reject(f, "neither a keyword nor an address line: " + quote(t));
    }

    bool reject(const Field& f, std::string why) {
        m_out.rejected.push_back({f.line, std::move(why)});
        return false;
    }

    bool newEntry(const Field& f, std::string name, DimKind kind) {
        flush();
        if (m_out.entries.size() >= kMaxEntries)
            return reject(f, "more than 32 entries: " + quote(f.text));
        if (kind == DimKind::Preset) {
            if (m_presets >= kMaxPresets) return reject(f, "more than 16 presets: " + quote(f.text));
            ++m_presets;
        }
        m_out.entries.push_back({std::move(name), kind, 0, 0, 0, f.line});
        m_open = true;
        m_hasAddress = false;
        m_firstLine = true;
        return true;
    }

    bool addressLine(const Field& f) {
        if (!m_open) return reject(f, "data before the first Label:, Load: or Block: line: " + quote(f.text));
        std::string rest = f.text;
        text::Tokenizer tok;
        const std::string adrTok = tok.GetToken(rest);
        const auto adr = text::ParseNum(adrTok, 16);
        if (!adr || *adr < static_cast<int32_t>(kDataBase) || *adr >= static_cast<int32_t>(kDataEnd)) {
            return reject(f, "address " + quote(adrTok) + " outside 2C00h..4BFFh: " + quote(f.text));
        }
        const auto at = static_cast<uint32_t>(*adr);
        const DimKind cur = m_out.entries.back().kind;
        // An area that starts without a label of its own, or a second run
        // of an area (one run per entry, so its rows show their true
        // addresses), is named after its first address line.
        if (cur == DimKind::Preset || cur == DimKind::Block || (m_hasAddress && at != m_next)) {
            const std::string auto_ = "Lbl added for " + f.text.substr(0, 8) + "...";
            if (!newEntry(f, auto_, DimKind::Label)) return false;
        }
        DimEntry& e = m_out.entries.back();
        if (!m_hasAddress) {
            e.address = static_cast<uint16_t>(at);
            m_hasAddress = true;
        }
        if (at != m_next || m_pending.empty()) {
            flush();
            m_runAdr = at;
            m_next = at;
        }
        uint16_t onLine = 0;
        for (;;) {
            const std::string v = tok.GetToken(rest);
            if (v.empty()) {
                if (tok.TokDelim.empty()) break;  // the text has run out
                continue;
            }
            const auto value = text::hexValue(v);
            if (v.size() == 2 && value) {
                e.kind = DimKind::Bytes;
                finishLine(e, onLine);
                return reject(f, "byte values (2 digits) are not read: " + quote(v));
            }
            if ((v.size() != 4 && v.size() != 8) || !value) {
                finishLine(e, onLine);
                return reject(f, "value " + quote(v) + " is not 4 or 8 hex digits");
            }
            const size_t size = v.size() / 2;
            if (m_next + size > kDataEnd) {
                finishLine(e, onLine);
                return reject(f, "data runs past 4BFFh: " + quote(f.text));
            }
            e.kind = size == 2 ? DimKind::Words16 : DimKind::Words32;
            for (size_t b = 0; b < size; ++b) push(static_cast<uint8_t>(*value >> (8 * b)));
            onLine = static_cast<uint16_t>(onLine + size);
            e.length = static_cast<uint16_t>(e.length + size);
        }
        finishLine(e, onLine);
        return true;
    }

    void finishLine(DimEntry& e, uint16_t onLine) {
        if (m_firstLine) {
            e.rowWidth = onLine;
            m_firstLine = false;
        }
    }

    // Byte by byte, so a run is written as soon as 64 bytes are pending,
    // however 16- and 32-bit values mix.
    void push(uint8_t b) {
        m_pending.push_back(b);
        ++m_next;
        if (m_pending.size() == kWriteRun) flush();
    }

    void flush() {
        if (m_pending.empty()) return;
        std::copy(m_pending.begin(), m_pending.end(), m_img.begin() + (m_runAdr - kDataBase));
        m_out.writes.push_back({static_cast<uint16_t>(m_runAdr), std::move(m_pending)});
        m_runAdr += static_cast<uint32_t>(m_out.writes.back().bytes.size());
        m_pending.clear();
    }

    DataImg& m_img;
    DimFile m_out;
    size_t m_presets = 0;
    bool m_open = false;         // an entry has been started
    bool m_hasAddress = false;   // the current entry's address is set
    bool m_firstLine = true;     // the next data line is the entry's first
    uint32_t m_runAdr = 0;       // address of the first pending byte
    uint32_t m_next = 0;         // address the next value of the run goes to
    std::vector<uint8_t> m_pending;
};

}  // namespace

DimFile readDataImage(std::istream& in, DataImg& img) { return Loader(img).run(in); }

bool parsePreset(const std::string& text, Preset& out, std::string& error) {
    std::string rest = text;
    text::Tokenizer tok;
    auto skipBlanks = [&] {
        while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
    };
    skipBlanks();
    while (!startsWith(rest, "0x")) {
        if (rest.empty()) {
            error = "no command code (0x…) in the preset '" + text + "'";
            return false;
        }
        tok.GetToken(rest);
        skipBlanks();
    }
    std::array<uint16_t, 3> v{};
    for (size_t k = 0; k < v.size(); ++k) {
        std::string t;
        // Empty tokens come from delimiters in a row; a missing pointer is 0.
        while (t.empty() && !rest.empty()) t = tok.GetToken(rest);
        if (t.empty()) break;
        const auto n = text::ParseNum(t, 16);
        if (!n || *n < 0 || *n > 0xFFFF) {
            error = "'" + t + "' in the preset '" + text + "' is not a 16-bit hex number";
            return false;
        }
        v[k] = static_cast<uint16_t>(*n);
    }
    out = {v[0], v[1], v[2]};
    return true;
}

std::optional<std::string> readDimFile(const std::string& path, std::string& error) {
    auto bytes = text::readTextFile(path, kMaxDimFileBytes, error);
    if (bytes && bytes->empty()) {
        error = path + ": the file is empty, it holds no data image";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace kiv::memory
