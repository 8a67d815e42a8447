#include "assembler/TextAsm.h"

#include <algorithm>

#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "text/Hex.h"

namespace kiv::assembler {

namespace {

std::string normalisedText(uint32_t w) {
    return normaliseAsmText(lea::DisLine(static_cast<uint16_t>(w >> 16), static_cast<uint16_t>(w)).ColumnText);
}

// Slot `slot` (1..4) of a normalised parallel text, or nothing when the
// text does not have four slots.
std::optional<std::string_view> slotOf(std::string_view s, int slot) {
    size_t start = 0, found = 0;
    std::string_view text;
    for (size_t p = s.find("||");; p = s.find("||", start)) {
        const size_t end = p == std::string_view::npos ? s.size() : p;
        if (++found == static_cast<size_t>(slot)) text = s.substr(start, end - start);
        if (p == std::string_view::npos) break;
        start = p + 2;
    }
    if (found != 4) return std::nullopt;
    return text;
}

std::vector<std::string> splitSlots(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p = s.find("||"); p != std::string::npos; p = s.find("||", start)) {
        out.push_back(s.substr(start, p - start));
        start = p + 2;
    }
    out.push_back(s.substr(start));
    return out;
}

size_t commonPrefix(std::string_view a, std::string_view b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// Every combination of entries of the lists `fields` of a slot, each list
// running through all its entries; calls f once per combination.
template <typename F>
void eachCombination(const CasmDef& d, int slot, const std::vector<int>& fields, std::vector<int>& pick, size_t k, F&& f) {
    if (k == fields.size()) {
        f();
        return;
    }
    const size_t n = d.list(slot, fields[k]).size();
    for (size_t e = 0; e < n; ++e) {
        pick[k] = static_cast<int>(e);
        eachCombination(d, slot, fields, pick, k + 1, f);
    }
}

}  // namespace

std::string normaliseAsmText(std::string_view text, std::vector<size_t>* columns) {
    // Written in place: the tables normalise every text the lists offer,
    // mostly blanks between the disassembler's columns.
    std::string out(text.size(), '\0');
    size_t n = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == ' ' || c == '\t' || c == '{' || c == '}' || c == '\r' || c == '\n') continue;
        out[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (columns) columns->push_back(k + 1);
    }
    out.resize(n);
    return out;
}

TextAssembler::TextAssembler(const CasmDef& defs) {
    m_asm.quiet = true;
    m_asm.load(defs);
    const CasmDef& d = m_asm.defs();
    for (int slot = 1; slot <= 4; ++slot) {
        const auto& mnems = d.list(slot, 0);
        for (size_t m = 0; m < mnems.size(); ++m) {
            if (slot == 1 && d.AsmCtrlBits[mnems[m].record] >= 0x8000) continue;
            if (!parallelFields(slot, m)) m_skipped.push_back(mnems[m].text);
        }
    }
}

const TextAssembler& TextAssembler::forDefinitions(const CasmDef& defs) {
    // Kept to the end of the process, not taken apart at its exit: freeing
    // the tables would cost a command as much as a look-up in them.
    static TextAssembler* built = nullptr;
    if (!built || !(built->m_asm.defs() == defs)) {
        delete built;
        built = new TextAssembler(defs);
    }
    return *built;
}

std::optional<std::vector<int>> TextAssembler::parallelFields(int slot, size_t mnemonic) const {
    const CasmDef& d = m_asm.defs();
    const uint32_t rec = d.list(slot, 0)[mnemonic].record;
    std::vector<int> fields;
    for (size_t j = 1; j < kSlotLists[static_cast<size_t>(slot)]; ++j)
        if ((d.AsmFields[rec] >> j) & 1U) fields.push_back(static_cast<int>(j));
    size_t combinations = 1;
    for (int f : fields) combinations = std::min(combinations * std::max<size_t>(1, d.list(slot, f).size()), kMaxCombinations + 1);
    if (combinations > kMaxCombinations) return std::nullopt;
    return fields;
}

// The parallel forms slot by slot: each choice of a slot's mnemonic and of
// the fields it uses, with the other slots at their reset entries; the slot's
// own text in the disassembly is the key, its records' bits the value.
void TextAssembler::indexParallel() const {
    if (m_parallelIndexed) return;
    m_parallelIndexed = true;
    const CasmDef& d = m_asm.defs();
    for (int slot = 1; slot <= 4; ++slot) {
        const auto& mnems = d.list(slot, 0);
        m_slot[static_cast<size_t>(slot)].reserve(1024);
        for (size_t m = 0; m < mnems.size(); ++m) {
            const uint32_t rec = mnems[m].record;
            if (slot == 1 && d.AsmCtrlBits[rec] >= 0x8000) continue;
            const auto fields = parallelFields(slot, m);
            if (!fields) continue;  // said by skipped()
            std::vector<int> pick(fields->size());
            // Every combination chooses all of the mnemonic's fields anew, so
            // the rest of the choices is made once per mnemonic.
            m_asm.btnCAClr_Click();
            m_asm.choose(slot, 0, static_cast<int>(m));
            std::string text;
            eachCombination(d, slot, *fields, pick, 0, [&] {
                uint32_t ctrl = d.AsmCtrlBits[rec], oper = slot == 2 ? 0 : d.AsmOperBits[rec];
                for (size_t k = 0; k < fields->size(); ++k) {
                    m_asm.choose(slot, (*fields)[k], pick[k]);
                    const uint32_t r = d.list(slot, (*fields)[k])[static_cast<size_t>(pick[k])].record;
                    ctrl |= d.AsmCtrlBits[r];
                    oper |= d.AsmOperBits[r];
                }
                m_asm.Assembly();
                text = normalisedText(uint32_t{m_asm.AsmCtrl} << 16 | m_asm.AsmOper);
                const auto own = slotOf(text, slot);
                if (!own) return;  // not a four-slot form after all
                auto& index = m_slot[static_cast<size_t>(slot)];
                if (!index.contains(*own))
                    index.emplace(std::string(*own), SlotWord{static_cast<uint16_t>(ctrl), static_cast<uint16_t>(oper)});
            });
        }
    }
}

// The single-slot forms: the one list a mnemonic's format reads (register,
// BA, A/B or shift amount) and whether it takes a typed number.
void TextAssembler::indexSingle() const {
    if (m_singleIndexed) return;
    m_singleIndexed = true;
    const CasmDef& d = m_asm.defs();
    const auto& mnems = d.list(1, 0);
    for (size_t m = 0; m < mnems.size(); ++m) {
        const uint32_t rec = mnems[m].record;
        if (d.AsmCtrlBits[rec] < 0x8000) continue;
        const uint32_t F = d.AsmFields[rec];
        auto has = [F](int j) { return ((F >> j) & 1U) != 0; };
        int listField = 0, immField = 0;
        if (has(3)) listField = 3, immField = has(2) ? 2 : 0;
        else if (has(7)) listField = 7, immField = has(13) ? 13 : 0;
        else if (has(1)) listField = 1, immField = has(13) ? 13 : 0;
        else if (has(12)) listField = 12, immField = has(2) ? 2 : 0;
        else if (has(14)) listField = 14, immField = has(2) ? 2 : 0;
        else if (has(16)) listField = 16;
        else if (has(2)) immField = 2;
        const size_t entries = listField ? d.list(1, listField).size() : 1;
        for (size_t e = 0; e < entries; ++e) {
            ImmForm f{static_cast<int>(m), listField, static_cast<int>(e), immField, {}};
            if (immField == 0) {
                m_single.try_emplace(normalisedText(trial(f, 0)), trial(f, 0));
                continue;
            }
            // Where the number stands: two values a digit apart differ only
            // there. SUB.A shows a negative offset, found from FFFFh.
            for (uint32_t probe : {0U, 0xFFFFU}) {
                const std::string a = normalisedText(trial(f, probe)), b = normalisedText(trial(f, probe ^ 1U));
                const size_t pre = commonPrefix(a, b);
                size_t post = 0;
                while (post < a.size() - pre && post < b.size() - pre && a[a.size() - 1 - post] == b[b.size() - 1 - post]) ++post;
                ImmShape shape{a.substr(0, pre), a.substr(a.size() - post), probe != 0 && a.rfind("SUB", 0) == 0};
                // Digits next to the number belong to it ("#0x10" against "#0x11").
                while (!shape.before.empty() && text::hexValue(shape.before.substr(shape.before.size() - 1)) &&
                       shape.before.size() > 1 && shape.before.back() != 'X' && shape.before.back() != '&')
                    shape.before.pop_back();
                if (std::none_of(f.shapes.begin(), f.shapes.end(), [&](const ImmShape& o) {
                        return o.before == shape.before && o.after == shape.after && o.negated == shape.negated;
                    }))
                    f.shapes.push_back(std::move(shape));
            }
            m_imm.push_back(std::move(f));
        }
    }
}

uint32_t TextAssembler::trial(const ImmForm& f, uint32_t value) const {
    m_asm.btnCAClr_Click();
    if (f.immField) m_asm.enterText(f.immField, "0x" + text::hexText(value));
    m_asm.choose(1, 0, f.mnemonic);
    if (f.listField) m_asm.choose(1, f.listField, f.listEntry);
    m_asm.Assembly();
    return uint32_t{m_asm.AsmCtrl} << 16 | m_asm.AsmOper;
}

AsmResult TextAssembler::assemble(std::string_view text) const {
    std::vector<size_t> columns;
    const std::string s = normaliseAsmText(text, &columns);
    auto fail = [&](size_t at, std::string what) {
        AsmResult r;
        r.column = at < columns.size() ? columns[at] : (text.empty() ? 1 : text.size() + 1);
        r.error = std::move(what);
        return r;
    };
    if (s.empty()) return fail(0, "no instruction");

    indexSingle();
    if (auto it = m_single.find(s); it != m_single.end()) return {it->second, 0, {}};

    const auto slots = splitSlots(s);
    size_t best = 0;  // longest start of the text some instruction has
    if (slots.size() == 4) {
        indexParallel();
        uint32_t ctrl = 0, oper = 0;
        size_t at = 0;
        for (size_t k = 0; k < 4; ++k) {
            const auto& index = m_slot[k + 1];
            auto it = index.find(slots[k]);
            if (it == index.end()) {
                size_t inSlot = 0;
                for (const auto& [key, w] : index) inSlot = std::max(inSlot, commonPrefix(key, slots[k]));
                return fail(at + inSlot, "slot " + std::to_string(k + 1) + " is no instruction of that slot");
            }
            ctrl |= it->second.ctrl;
            oper |= it->second.oper;
            at += slots[k].size() + 2;
        }
        const uint32_t w = ctrl << 16 | oper;
        if (normalisedText(w) == s) return {w, 0, {}};
        return fail(0, "the slots do not combine into one instruction");
    }

    // A form with a typed number: the text around the number must be the
    // form's, the number a run of hex digits; the word's own text decides.
    for (const ImmForm& f : m_imm) {
        for (const ImmShape& shape : f.shapes) {
            if (s.rfind(shape.before, 0) != 0) {
                best = std::max(best, commonPrefix(shape.before, s));
                continue;
            }
            size_t digits = 0;
            while (shape.before.size() + digits < s.size() && text::hexValue(s.substr(shape.before.size() + digits, 1))) ++digits;
            const std::string_view rest = std::string_view(s).substr(shape.before.size() + digits);
            if (digits == 0 || rest != shape.after) {
                best = std::max(best, shape.before.size() + digits + commonPrefix(shape.after, rest));
                continue;
            }
            const auto shown = digits <= 4 ? text::hexValue(std::string_view(s).substr(shape.before.size(), digits))
                                           : std::nullopt;
            if (!shown) return fail(shape.before.size(), "the number does not fit 16 bits");
            const uint32_t w = trial(f, shape.negated ? (0x10000U - *shown) & 0xFFFFU : *shown);
            const std::string t = normalisedText(w);
            if (t == s) return {w, 0, {}};
            best = std::max(best, commonPrefix(t, s));
        }
    }
    indexParallel();
    for (const auto& [key, w] : m_single) best = std::max(best, commonPrefix(key, s));
    for (const auto& [key, w] : m_slot[1]) best = std::max(best, commonPrefix(key, s));
    return fail(best, "no instruction reads like this");
}

}  // namespace kiv::assembler
