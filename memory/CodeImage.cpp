/*
 * Holds the code bytes, one dirty bit per byte, the span from the lowest to the highest dirty
 * byte, and a map of listeners keyed by id. Host edits come through replace() and putWord() and
 * set dirty bits; read-backs come through fromTarget(), which sets none and clears them all only
 * after a complete read; sent() and unsent() only move dirty bits. Each path calls updatePending()
 * before notify(), so a notice carries the pending span as it now stands.
 */
#include "memory/CodeImage.h"

#include <algorithm>

#include "link/Link.h"
#include "text/Hex.h"

namespace kiv::memory {

std::string CodeRange::text() const {
    if (empty()) return "(none)";
    return "0x" + text::hexFixed(static_cast<uint32_t>(kCodeImgBase + begin), 4) + "..0x" +
           text::hexFixed(static_cast<uint32_t>(kCodeImgBase + end - 1), 4);
}

CodeImage::CodeImage() : m_bytes(&m_own) { m_own.fill(0xFF); }

CodeImage::CodeImage(Bytes& storage) : m_bytes(&storage) {}

uint32_t CodeImage::word(size_t at) const {
    const Bytes& b = *m_bytes;
    // Little-endian: bytes 01 02 03 04 from `at` give 0x04030201; the bound is the caller's to
    // keep.
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

std::vector<uint8_t> CodeImage::snapshot(CodeRange r) const {
    const size_t end = std::min(r.end, kCodeImgBytes);
    if (r.begin >= end) return {};
    return {m_bytes->begin() + static_cast<std::ptrdiff_t>(r.begin), m_bytes->begin() + static_cast<std::ptrdiff_t>(end)};
}

CodeRange CodeImage::replace(size_t at, std::span<const uint8_t> bytes) {
    if (at >= kCodeImgBytes) return {};
    // Cut at the end: 4 bytes at offset 1022 write only 2.
    const size_t n = std::min(bytes.size(), kCodeImgBytes - at);
    CodeRange changed;
    for (size_t k = 0; k < n; ++k) {
        uint8_t& b = (*m_bytes)[at + k];
        // The changed range spans the first to the last differing byte, so equal bytes between
        // them lie inside it but stay unmarked: three bytes where only the first and third differ
        // give [at, at+3) and two dirty bits.
        if (b == bytes[k]) continue;
        b = bytes[k];
        m_dirty.set(at + k);
        if (changed.empty()) changed.begin = at + k;
        changed.end = at + k + 1;
    }
    // An edit that alters nothing sends no notice at all.
    if (changed.empty()) return changed;
    updatePending();
    notify(changed);
    return changed;
}

CodeRange CodeImage::putWord(size_t at, uint32_t word) {
    const std::array<uint8_t, 4> b{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                   static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    return replace(at, b);
}

void CodeImage::fromTarget(std::span<const uint8_t, kCodeImgBytes> bytes, bool complete) {
    CodeRange changed;
    for (size_t k = 0; k < kCodeImgBytes; ++k) {
        if ((*m_bytes)[k] == bytes[k]) continue;
        (*m_bytes)[k] = bytes[k];
        if (changed.empty()) changed.begin = k;
        changed.end = k + 1;
    }
    // Taken before the reset: a complete read that finds the same bytes still sends a notice, with
    // an empty changed range, because pending emptied.
    const bool pendingMoved = complete && m_dirty.any();
    if (complete) {
        m_dirty.reset();
        updatePending();
    }
    if (!changed.empty() || pendingMoved) notify(changed);
}

void CodeImage::sent(CodeRange r) {
    bool cleared = false;
    for (size_t i = r.begin; i < std::min(r.end, kCodeImgBytes); ++i) {
        cleared = cleared || m_dirty.test(i);
        m_dirty.reset(i);
    }
    if (!cleared) return;
    updatePending();
    notify({});
}

void CodeImage::unsent(CodeRange r) {
    bool marked = false;
    for (size_t i = r.begin; i < std::min(r.end, kCodeImgBytes); ++i) {
        marked = marked || !m_dirty.test(i);
        m_dirty.set(i);
    }
    if (!marked) return;
    updatePending();
    notify({});
}

// Scans all 1024 bits: dirty bytes 4 and 10 give pending [4, 11), clean bytes 5 to 9 included.
void CodeImage::updatePending() {
    m_pending = {};
    for (size_t i = 0; i < kCodeImgBytes; ++i) {
        if (!m_dirty.test(i)) continue;
        if (m_pending.empty()) m_pending.begin = i;
        m_pending.end = i + 1;
    }
}

void CodeImage::notify(CodeRange changed) {
    const CodeChange c{changed, m_pending};
    // A listener may drop its own or another's subscription while it runs:
    // each is looked up again before it is called.
    std::vector<int> ids;
    // Ids first, then each looked up in the shared map, so one erased by an earlier listener is
    // skipped; `fn` is a copy, so a listener that drops itself keeps running.
    for (const auto& [id, fn] : *m_listeners) ids.push_back(id);
    const auto keep = m_listeners;
    for (int id : ids) {
        const auto it = keep->find(id);
        if (it != keep->end()) {
            const Listener fn = it->second;
            fn(c);
        }
    }
}

CodeImage::Subscription CodeImage::subscribe(Listener listener) {
    Subscription s;
    s.m_id = m_nextId++;
    (*m_listeners)[s.m_id] = std::move(listener);
    s.m_listeners = m_listeners;
    return s;
}

CodeImage::Subscription& CodeImage::Subscription::operator=(Subscription&& o) noexcept {
    if (this != &o) {
        reset();
        m_listeners = std::move(o.m_listeners);
        m_id = o.m_id;
        o.m_id = 0;
    }
    return *this;
}

void CodeImage::Subscription::reset() {
    // When the image is gone the lock fails and nothing is erased.
    if (const auto l = m_listeners.lock()) l->erase(m_id);
    m_listeners.reset();
    m_id = 0;
}

bool uploadCodeRam(link::Link& link, CodeImage& img) {
    link::Link::Operation hold(link, "UpLdRamCode");
    if (!hold || link.AccBlocked) return false;
    // Starts from the image's bytes, so whatever the read leaves untouched keeps them.
    CodeImage::Bytes back = img.bytes();
    link.UpLdRamCode(back);
    const bool complete = !link.AccBlocked;
    img.fromTarget(back, complete);
    return complete;
}

}  // namespace kiv::memory
