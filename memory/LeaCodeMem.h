#pragma once
// The "Lea Code Memory" window's model: the ROM listing of LeaRomImg under
// the LeaDef.def labels, the RAM grid of LeaCodeImg over the RAM view, the
// copies from ROM to RAM (word for word and expanded), the editing of one
// RAM word, the ROM upload of the Action menu, Expand and Compact of the
// code in RAM, and the LEA code files of the File menu. Every change to
// LeaCodeImg made here, except Expand and Compact, is written to the
// target's LEA code RAM at once; those two leave it to the debugger's next
// code download (LeaCodeImg's pending range). Changes reach the views of the
// code through LeaCodeImg's change notice, the RAM grid's included: words
// the target has not received yet are marked in it.
//
// Positions are in twips of the window's client area. Addresses are byte
// addresses (LEA code RAM 3C00h-3FFFh, LEA code ROM 0000h-2FFFh).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/LeaCmdTable.h"
#include "link/Link.h"
#include "link/UiPort.h"
#include "memory/CodeImage.h"

namespace kiv::debugger {
class DebugRun;
}

namespace kiv::memory {

struct LayoutResult;

// The window as the model redraws it.
struct LeaCodeMemView {
    virtual ~LeaCodeMemView() = default;
    virtual void DispLeaRom() = 0;          // the ROM list and the picker from romLines()/romPicker()
    virtual void romScrolled() = 0;         // romTop() changed
    virtual void DispLeaRam() = 0;          // the RAM grid from ramRows()
    virtual void viewTextsChanged() {}      // the texts of cmbRamStart and cmbCRamLen
    virtual void uploadRunning(bool) {}     // the ROM upload starts or ends
};

struct RamRow {
    int y;                                  // twips
    std::string adr;                        // "0x3C00"
    std::array<std::string, 8> words;       // 8 hex digits each; empty past the view
    std::array<bool, 8> pending{};          // the target has not received the word yet
};

// The part of code RAM a hex dump is saved from and loaded into.
struct FileRange {
    uint16_t start = 0x3C00;  // byte address
    size_t bytes = 0;         // whole words, never past 3FFFh
    std::string error;        // no range: why (the selected command lies outside code RAM)
};

struct EditBox {
    uint16_t adr;                           // the word edited
    int left, top;                          // twips
};

class LeaCodeMem {
public:
    // Grid geometry, twips.
    static constexpr int kAdrX = 120, kWordX = 870, kWordDx = 945, kRowY = 3810, kRowDy = 240;
    static constexpr int kGridRight = kWordX + 8 * kWordDx, kGridBottom = kRowY + 8 * kRowDy;
    static constexpr uint16_t kRomLastLine = 0x2FE0;
    static constexpr int kMaxCodeLines = 384;

    LeaCodeMem(link::Link& link, UiPort& ui, CodeImage& LeaCodeImg, std::array<uint8_t, link::kLeaRomImgSize>& LeaRomImg,
               const link::LeaCmdTable& labels);
    LeaCodeMem(const LeaCodeMem&) = delete;
    LeaCodeMem& operator=(const LeaCodeMem&) = delete;

    void setView(LeaCodeMemView* view) { m_view = view; }
    // The debugger's run: its selected command, code size and pending
    // download. Without it the code files use 3C00h and 128 bytes.
    void setDebugRun(debugger::DebugRun* run) { m_run = run; }
    // Redraws the debugger's listing and registers when that window is shown
    // (after a copy from ROM, whose code the registers run).
    std::function<void()> refreshDebugger;

    // ---- State ----
    int32_t RamStart = 0;        // RAM view start; 0 until the window has been opened
    int32_t RamLen = 0x100;      // RAM view length, bytes
    int32_t RamEditAdr = 0;      // word being edited
    bool RomUploaded = false;
    bool shown = false;          // the window is on the screen (set by its host)

    // ---- The window ----
    // The first showing of the window: access routines, the ROM upload
    // (once per run), the ROM listing, the RAM view 3C00h/100h read from the
    // target. Changes the target has not received yet are kept instead (and
    // the event log says so): the upload would drop them.
    void formLoad();
    bool loaded() const { return m_loaded; }

    // The ROM listing: lines, picker entries ("label "), the line at the top.
    const std::vector<std::string>& romLines() const { return m_romLines; }
    const std::vector<std::string>& romPicker() const { return m_romPicker; }
    int romTop() const { return m_romTop; }
    void setRomTop(int line);
    void DispLeaRom();
    // Scrolls the ROM listing so that the 32-byte line holding `romByteAdr`
    // (clamped to 2FE0h) is at the top; for other windows' presets.
    void scrollRomTo(uint16_t romByteAdr);
    void cmbRomStart_Click(int index);
    void cmbRomStart_Enter(const std::string& text);

    // The RAM grid as drawn: the view start lowered to a multiple of 32
    // within 3C00h..3FE0h, up to 8 rows over the length raised to 32.
    uint16_t drawnStart() const;
    std::vector<RamRow> ramRows() const;
    // What the red words of the grid are, while the target lacks changes
    // made here; empty when it has them all.
    std::string pendingNote() const;
    // The texts the two view combos show.
    std::string ramStartText() const;
    std::string ramLenText() const;
    // List entries: block k (0..7) of cmbRamStart, length k (0..3) of cmbCRamLen.
    void cmbRamStart_Click(int index);
    void cmbCRamLen_Click(int index);
    // Typed hex: start 3C00h..3FFCh on a word, length 4..400h; anything else
    // gets a message and changes nothing. False when refused.
    bool cmbRamStart_Enter(const std::string& text);
    bool cmbCRamLen_Enter(const std::string& text);
    // Reloads the RAM from the target; while LeaCodeImg holds changes the
    // target has not received, only when the user says yes.
    void btnCRamRef_Click();

    // ---- Copies from ROM ----
    // The source: the first code line at or below the top of the listing.
    uint16_t copySource() const;
    void btnCopyCode_Click();
    void btnExp2Ram_Click();

    // ---- One RAM word ----
    // Pointer at (x, y): the word's address text, or nothing off the grid.
    std::optional<std::string> grid_MouseMove(double x, double y) const;
    // Mouse released: the edit box to open, or nothing.
    std::optional<EditBox> grid_MouseUp(double x, double y);
    // Enter in txtLRamWr: up to 8 hex digits. False (with a message) when
    // the text is no such word; nothing is stored then.
    bool txtLRamWr_Enter(const std::string& text);

    // ---- Action menu ----
    void mnuAUpload_Click();
    void mnuAXpnd_Click();
    void mnuAComp_Click();

    // ---- File menu; an empty path means the dialog was cancelled ----
    // The hex dump's range, the same for saving and loading: the RAM view
    // while this window is shown, otherwise the debugger's selected command
    // with the code size of its assembler panel (3C00h and 128 bytes
    // without a debugger).
    FileRange fileRange() const;
    // Every load and save logs one line naming the file and the range; a
    // failure shows a message naming the file and the reason.
    void mnuLDump_Click(const std::string& path);
    void mnuLLCode_Click(const std::string& path);
    void mnuSD_Click(const std::string& path);
    void mnuSW_Click(const std::string& path);

private:
    void writeRam(uint16_t adr, size_t count);
    void copyFromRom(bool expand);
    void afterLoad();
    void refreshDebuggerView();
    void layout(bool expand);
    void applyLoaded(const CodeImage::Bytes& loaded, const std::vector<uint16_t>& stored);
    bool save(const std::string& path, const std::string& bytes, const std::string& what);
    uint16_t viewStartOrDefault() const { return RamStart >= 0x3C00 ? static_cast<uint16_t>(RamStart) : 0x3C00; }
    void logTimed(const std::string& text);

    link::Link& m_link;
    UiPort& m_ui;
    CodeImage& m_img;
    const CodeImage::Bytes& m_code;
    std::array<uint8_t, link::kLeaRomImgSize>& m_rom;
    const link::LeaCmdTable& m_labels;
    debugger::DebugRun* m_run = nullptr;
    LeaCodeMemView* m_view = nullptr;
    bool m_loaded = false;
    std::vector<std::string> m_romLines, m_romPicker;
    int m_romTop = 0;
    CodeImage::Subscription m_imgSub;
};

// The ROM listing: per command an empty line, "label   brief", and one line
// per 32 bytes from its own start (code x 32) to the next command's start
// above it, or to the end of the image after the last one; at most 384
// code lines.
std::vector<std::string> romListing(const link::LeaCmdTable& labels, std::span<const uint8_t> rom);
// The wide listing rows of the debugger's code listing from `startAdr`.
std::vector<std::string> listingRowTexts(std::span<const uint8_t> code, uint16_t startAdr, bool suppressNops);

}  // namespace kiv::memory
