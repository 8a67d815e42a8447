#pragma once
// LeaCodeImg: the PC's copy of LEA code RAM 3C00h-3FFFh, 1024 bytes, index i
// holding byte address 3C00h + i (256 instruction words, little-endian), and
// the part of it the target has not received yet.
//
// Every change of the image goes through replace() (or fromTarget() for
// what was read back from the target), so that
//  - every view of the code (the debugger's listing, the code RAM grid)
//    hears of it through one change notice and redraws, and
//  - the bytes changed since the last download, wherever they lie, are
//    known (pending()): the debugger's next download sends all of them.
// Writers that send their bytes to the target at once (a loaded file, a
// copy from ROM, a word typed into the grid) call sent() when the target
// has taken them.
//
// The image either owns its bytes or works over bytes its creator keeps
// (tools and tests that hold a plain array).

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kiv::link {
class Link;
}

namespace kiv::memory {

inline constexpr uint16_t kCodeImgBase = 0x3C00;  // byte address of index 0
inline constexpr size_t kCodeImgBytes = 1024;

// Image byte offsets [begin, end).
struct CodeRange {
    size_t begin = 0, end = 0;
    bool empty() const { return begin >= end; }
    size_t size() const { return empty() ? 0 : end - begin; }
    bool operator==(const CodeRange&) const = default;
    // "0x3C00..0x3C3F" (the byte addresses of the first and the last byte).
    std::string text() const;
};

// One change notice.
struct CodeChange {
    CodeRange changed;  // bytes whose values changed; empty when only pending() moved
    CodeRange pending;  // pending() after the change
};

class CodeImage {
public:
    using Bytes = std::array<uint8_t, kCodeImgBytes>;
    using Listener = std::function<void(const CodeChange&)>;

    CodeImage();                          // owns its bytes, all FFh (empty code RAM)
    explicit CodeImage(Bytes& storage);   // over `storage`, which must outlive it
    CodeImage(const CodeImage&) = delete;
    CodeImage& operator=(const CodeImage&) = delete;

    const Bytes& bytes() const { return *m_bytes; }
    uint8_t operator[](size_t i) const { return (*m_bytes)[i]; }
    // The word at image byte offset `at` (at + 4 <= 1024).
    uint32_t word(size_t at) const;
    // A copy of the bytes of `r` (cut at the image's end): what replace()
    // takes to put them back.
    std::vector<uint8_t> snapshot(CodeRange r) const;

    // Puts `bytes` at image offset `at` (cut at the image's end). The bytes
    // whose values differ are marked for the next download and every
    // listener hears of them. Returns the range that changed (empty: none).
    CodeRange replace(size_t at, std::span<const uint8_t> bytes);
    CodeRange putWord(size_t at, uint32_t word);

    // The target's code RAM as read back puts its bytes in place. With
    // `complete` (every byte read) nothing is pending any more; otherwise
    // the pending range stays as it was.
    void fromTarget(std::span<const uint8_t, kCodeImgBytes> bytes, bool complete);

    // The bytes changed since the target last received them, from the
    // lowest to the highest (the range a download sends), and whether byte
    // `i` is one of them.
    CodeRange pending() const { return m_pending; }
    bool pendingAt(size_t i) const { return i < kCodeImgBytes && m_dirty.test(i); }
    // The target now holds the bytes of `r`: they are no longer pending.
    void sent(CodeRange r);
    // The target may no longer hold the bytes of `r` (another target was
    // connected): they are pending again.
    void unsent(CodeRange r);

    // Change notices go to `listener` until the returned handle is dropped.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& o) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }
        void reset();

    private:
        friend class CodeImage;
        std::weak_ptr<std::map<int, Listener>> m_listeners;
        int m_id = 0;
    };
    [[nodiscard]] Subscription subscribe(Listener listener);

private:
    void notify(CodeRange changed);
    void updatePending();

    Bytes m_own{};
    Bytes* m_bytes;
    std::bitset<kCodeImgBytes> m_dirty;
    CodeRange m_pending;  // lowest..highest of m_dirty
    std::shared_ptr<std::map<int, Listener>> m_listeners = std::make_shared<std::map<int, Listener>>();
    int m_nextId = 1;
};

// Reads the target's LEA code RAM into `img` (Link::UpLdRamCode). A pass that
// did not complete keeps the bytes the image had there. True when all of it
// came.
bool uploadCodeRam(link::Link& link, CodeImage& img);

}  // namespace kiv::memory
