/*
 * Keeps the command assembler's choices and turns them into one instruction as AsmCtrl and
 * AsmOper. Each choose() or enterText() records a list entry or a typed number. A mnemonic choice
 * also resets which fields its slot has. Assembly() then ORs the definition bits of the chosen
 * records into the two words, unless quiet holds it back. The panel reads chosen(), typedText(),
 * lblCaNDis and the CasArrange() layout afterwards to redraw itself. load() must run before any
 * choice, because m_chosen gets its per-slot size there.
 */
#include "assembler/Assembler.h"

#include <cmath>

#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "text/ParseNum.h"

namespace kiv::assembler {

namespace {

bool bitSet(uint32_t v, int j) { return ((v >> j) & 1U) != 0; }

// Widths of the lists in twips. The mnemonic lists are narrow unless their
// slot's fields are laid out; operand lists have one width per kind.
constexpr int kFieldWidth = 900;
constexpr int kTypedWidth = 1100;

// The two typed operand lists of slot 1 (fields 2 and 13) are wider than every other field list;
// the mnemonic list widths are chosen in CasArrange instead.
int fieldWidth(int slot, int field) {
    if (slot == 1 && (field == 2 || field == 13)) return kTypedWidth;
    return kFieldWidth;
}

}  // namespace

void Assembler::load(CasmDef defs) {
    m_defs = std::move(defs);
    // Slot 0 is unused. Each slot gets one -1 per list in kSlotLists, the size choose() and
    // chosen() rely on. AsmCtrl, AsmOper and lblCaNDis keep their last values until the next
    // choice or Clear.
    for (size_t slot = 1; slot < m_chosen.size(); ++slot) m_chosen[slot].assign(kSlotLists[slot], -1);
    m_typed = {};
    SlotFields = {};
    ShownFields = {};
    m_parallel = true;
}

int Assembler::chosen(int slot, int field) const {
    if (slot < 1 || slot > 4) return -1;
    const auto& c = m_chosen[static_cast<size_t>(slot)];
    return field >= 0 && static_cast<size_t>(field) < c.size() ? c[static_cast<size_t>(field)] : -1;
}

// Field 13 maps to the second text; field 2 and any other field map to the first.
const std::string& Assembler::typedText(int field) const { return m_typed[field == 13 ? 1 : 0]; }

uint32_t Assembler::recordOf(int slot, int field) const {
    const int k = chosen(slot, field);
    // kRecords is the "none" marker, so callers test id < kRecords before they index the bit
    // tables with it.
    if (k < 0) return kRecords;
    return m_defs.list(slot, field)[static_cast<size_t>(k)].record;
}

// The number typed or chosen in field 2 or 13; text that is no number, or
// does not fit 32 bits, counts as 0.
uint32_t Assembler::num(int field) const {
    const auto v = text::ParseNum(typedText(field), 10);
    return v ? static_cast<uint32_t>(*v) : 0U;
}

bool Assembler::choose(int slot, int field, int index) {
    if (slot < 1 || slot > 4 || field < 0 || static_cast<size_t>(field) >= kSlotLists[static_cast<size_t>(slot)]) return false;
    const auto& items = m_defs.list(slot, field);
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return false;
    m_chosen[static_cast<size_t>(slot)][static_cast<size_t>(field)] = index;
    // Choosing from a typed list copies the entry's text, so num() parses that text until the user
    // types another and presses Enter.
    if (slot == 1 && (field == 2 || field == 13)) m_typed[field == 13 ? 1 : 0] = items[static_cast<size_t>(index)].text;
    if (field == 0) {
        const uint32_t m = items[static_cast<size_t>(index)].record;
        if (slot == 1) {
            // A slot 1 mnemonic first sets the word to its own bits and sets its field set.
            // Control bits of 0x8000 or more mark a non-parallel form, which clears m_parallel and
            // so hides slots 2..4 in CasArrange.
            AsmCtrl = static_cast<uint16_t>(m_defs.AsmCtrlBits[m]);
            AsmOper = static_cast<uint16_t>(m_defs.AsmOperBits[m]);
            ShownFields[1] = SlotFields[1] = m_defs.AsmFields[m];
            m_parallel = m_defs.AsmCtrlBits[m] < 0x8000;
            // Only the other slots' shown fields are cleared; their SlotFields stay as the last
            // mnemonic set them.
            ShownFields[2] = ShownFields[3] = ShownFields[4] = 0;
        } else if (slot == 3 || slot == 4) {
            ShownFields[static_cast<size_t>(slot)] = SlotFields[static_cast<size_t>(slot)] = m_defs.AsmFields[m];
        }
    }
    // With quiet the choice is only recorded, and the caller runs Assembly() once the choices are
    // made.
    if (!quiet) Assembly();
    return true;
}

void Assembler::enterText(int field, const std::string& text) {
    if (field != 2 && field != 13) return;
    // Unlike choose(), typing always assembles, whether or not quiet is set.
    m_typed[field == 13 ? 1 : 0] = text;
    Assembly();
}

void Assembler::lblOpc_Click(int slot) {
    if (slot < 1 || slot > 4) return;
    // Only the clicked slot's fields stay shown, and a slot whose SlotFields is 0 shows none;
    // nothing is reassembled here.
    for (size_t s = 1; s <= 4; ++s) ShownFields[s] = s == static_cast<size_t>(slot) ? SlotFields[s] : 0;
}

bool Assembler::btnCAClr_Click() {
    AsmCtrl = 0x7FFF;
    AsmOper = 0xFFFF;
    show();
    bool all = true;
    // choose() stands before the && so every slot is tried even after one fails. Each successful
    // choice reassembles unless quiet.
    for (int slot = 1; slot <= 4; ++slot) all = choose(slot, 0, kResetEntry[static_cast<size_t>(slot)]) && all;
    // Afterwards each slot's field set holds only bit 0, its mnemonic list, whatever AsmFields the
    // reset mnemonics brought.
    ShownFields = {0, 1, 0, 0, 0};
    SlotFields = {0, 1, 1, 1, 1};
    // The reset's word stands whatever a short file left chosen.
    if (!all) {
        AsmCtrl = 0x7FFF;
        AsmOper = 0xFFFF;
        show();
    }
    return all;
}

void Assembler::Assembly() {
    const uint32_t m = recordOf(1, 0);
    if (m >= kRecords) return;  // no slot 1 mnemonic: nothing to compose
    const auto& d = m_defs;
    // Parallel form: every chosen list named in a slot's SlotFields counts, shown or not. The |1U
    // always adds the slot's mnemonic, and slot 2 contributes control bits only.
    if (d.AsmCtrlBits[m] < 0x8000) {
        uint32_t ctrl = 0, oper = 0;
        auto take = [&](int slot, int field, bool operToo) {
            const uint32_t id = recordOf(slot, field);
            if (id >= kRecords) return;
            ctrl |= d.AsmCtrlBits[id];
            if (operToo) oper |= d.AsmOperBits[id];
        };
        for (int j = 0; j <= 22; ++j)
            if (bitSet(SlotFields[1] | 1U, j)) take(1, j, true);
        take(2, 0, false);
        for (int j = 0; j <= 6; ++j)
            if (bitSet(SlotFields[3] | 1U, j)) take(3, j, true);
        for (int j = 0; j <= 23; ++j)
            if (bitSet(SlotFields[4] | 1U, j)) take(4, j, true);
        AsmCtrl = static_cast<uint16_t>(ctrl);
        AsmOper = static_cast<uint16_t>(oper);
        show();
        return;
    }
    // Non-parallel form: the mnemonic's bits are the start. The first of fields 3, 7, 1, 12, 14,
    // 16, 2 set in ShownFields[1] decides the operand. A typed immediate replaces oper, cut by the
    // masks; for example, 300 typed with masks 0x00FF and 0xFFFF gives 300 & 0xFF = 44.
    uint32_t ctrl = d.AsmCtrlBits[m], oper = d.AsmOperBits[m];
    const uint32_t F = ShownFields[1];
    auto orCtrl = [&](int field) {
        const uint32_t id = recordOf(1, field);
        if (id < kRecords) ctrl |= d.AsmCtrlBits[id];
    };
    if (bitSet(F, 3)) {
        const uint32_t id = recordOf(1, 3);
        // Without a register the mnemonic's own bits stand; they are shown.
        if (id < kRecords) {
            ctrl |= d.AsmCtrlBits[id];
            if (bitSet(F, 2)) oper = num(2) & d.AsmImmMask[id] & d.AsmImmMask[m];
        }
    } else if (bitSet(F, 7)) {
        orCtrl(7);
        if (bitSet(F, 13)) oper = num(13) & d.AsmImmMask[m];
    } else if (bitSet(F, 1)) {
        orCtrl(1);
        if (bitSet(F, 13)) oper = num(13) & d.AsmImmMask[m];
    } else if (bitSet(F, 12)) {
        orCtrl(12);
        if (bitSet(F, 2)) oper = num(2) & d.AsmImmMask[m];
    } else if (bitSet(F, 14)) {
        orCtrl(14);
        if (bitSet(F, 2)) oper = num(2) & d.AsmImmMask[m];
    } else if (bitSet(F, 16)) {
        const uint32_t id = recordOf(1, 16);
        if (id < kRecords) oper |= d.AsmOperBits[id];
    } else if (bitSet(F, 2)) {
        oper = num(2) & d.AsmImmMask[m];
    }
    // Both words are cut to 16 bits, so definition bits above bit 15 are lost here.
    AsmCtrl = static_cast<uint16_t>(ctrl);
    AsmOper = static_cast<uint16_t>(oper);
    show();
}

void Assembler::show() {
    // With quiet, lblCaNDis keeps its earlier text.
    if (!quiet) lblCaNDis = lea::renderPlain(lea::DisLine(AsmCtrl, AsmOper).ColumnText);
}

std::vector<ListPlace> Assembler::CasArrange() const {
    std::vector<ListPlace> out;
    // Visible lists sit side by side from kFlowLeft, and each one moves x by its width; hidden
    // field lists get left 0 and take no room. For example, a mnemonic with fields sits at 120
    // with width 2760, field 2 follows at 2880 with width 1100, and the next list starts at 3980.
    double x = kFlowLeft;
    auto place = [&](int slot, int field, bool visible, int width) {
        out.push_back({slot, field, visible, static_cast<int>(std::lround(x)), width});
        x = std::round(x + width);
    };
    auto fields = [&](int slot, int last, uint32_t shown) {
        for (int j = 1; j <= last; ++j) {
            const bool on = bitSet(shown, j);
            if (on) place(slot, j, true, fieldWidth(slot, j));
            else out.push_back({slot, j, false, 0, fieldWidth(slot, j)});
        }
    };
    place(1, 0, true, bitSet(ShownFields[1], 0) ? 2760 : 1200);
    fields(1, 22, ShownFields[1]);
    // The slot 2..4 mnemonic lists advance x even when m_parallel hides them; their field lists
    // are all hidden then.
    place(2, 0, m_parallel, ShownFields[2] != 0 ? 2340 : 1080);
    place(3, 0, m_parallel, bitSet(ShownFields[3], 0) ? 2430 : 960);
    fields(3, 6, m_parallel ? ShownFields[3] : 0);
    place(4, 0, m_parallel, bitSet(ShownFields[4], 0) ? 2700 : 1200);
    fields(4, 23, m_parallel ? ShownFields[4] : 0);
    return out;
}

}  // namespace kiv::assembler
