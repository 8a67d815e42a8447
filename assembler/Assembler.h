#pragma once
// The command assembler's model: the lists of the panel with their chosen
// entries, the composed instruction (AsmCtrl, AsmOper) and the flow layout of
// the lists. The panel (frmCAss) shows it and forwards the user's choices.
//
// Lists are addressed as (slot, field): slot 1 cmbOP1(0..22), slot 2
// cmbOPC2, slot 3 cmbOPC3(0..6), slot 4 cmbOPC4(0..23); field 0 is the
// slot's mnemonic list.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/CasmDef.h"

namespace kiv::assembler {

// Where the panel places one list and its label (twips inside the frame).
struct ListPlace {
    int slot = 0, field = 0;
    bool visible = false;
    int left = 0, width = 0;
};

class Assembler {
public:
    // Left of cmbOP1(0) inside the frame: the flow layout starts there.
    static constexpr int kFlowLeft = 120;

    // Empties every list and takes the new definitions; nothing is chosen.
    void load(CasmDef defs);
    const CasmDef& defs() const { return m_defs; }

    // The chosen entry of a list, -1 when none.
    int chosen(int slot, int field) const;
    // The text of the typed fields 2 and 13 of slot 1 ("#xx..", "#yy..").
    const std::string& typedText(int field) const;

    // The user picks entry `index` of a list: a mnemonic updates the field
    // sets and the layout first; then the instruction is assembled. An index
    // outside the list changes nothing (false).
    bool choose(int slot, int field, int index);
    // Text typed into field 2 or 13 of slot 1, then Enter: assembles.
    void enterText(int field, const std::string& text);
    // A click on a slot label: that slot's fields are laid out.
    void lblOpc_Click(int slot);
    // "Clear": the all-NOP instruction with the reset entries chosen. Entries
    // a short definition file does not have stay unchosen (false).
    bool btnCAClr_Click();

    // Composes AsmCtrl and AsmOper from the choices and shows the result in
    // lblCaNDis. Without a chosen slot 1 mnemonic nothing changes.
    void Assembly();

    // The flow layout of the lists (CasArrange): every list of every slot.
    std::vector<ListPlace> CasArrange() const;
    // The slot 2..4 mnemonic lists are shown (a parallel form is chosen).
    bool parallelShown() const { return m_parallel; }

    uint16_t AsmCtrl = 0x7FFF;
    uint16_t AsmOper = 0xFFFF;
    std::array<uint32_t, 5> SlotFields{};   // [1..4]
    std::array<uint32_t, 5> ShownFields{};  // [1..4]
    std::string lblCaNDis;                  // plain disassembly of (AsmCtrl, AsmOper)
    // The text assembler composes thousands of instructions it never shows:
    // with `quiet`, a choice does not compose the instruction (Assembly()
    // does, once the choices are made) and lblCaNDis is not kept.
    bool quiet = false;

    // The reset entries of the mnemonic lists (slot 1..4).
    static constexpr std::array<int, 5> kResetEntry{0, 16, 1, 5, 28};

private:
    void show();
    uint32_t recordOf(int slot, int field) const;  // of the chosen entry; kRecords when none
    uint32_t num(int field) const;

    CasmDef m_defs;
    std::array<std::vector<int>, 5> m_chosen;  // [slot][field]
    std::array<std::string, 2> m_typed;        // fields 2 and 13
    bool m_parallel = true;
};

}  // namespace kiv::assembler
