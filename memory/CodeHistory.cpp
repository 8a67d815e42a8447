#include "memory/CodeHistory.h"

#include <algorithm>

namespace kiv::memory {

CodeHistory::CodeHistory(CodeImage& img, std::set<uint16_t>* marks)
    : m_img(img), m_marks(marks), m_shadow(img.bytes()) {
    m_sub = m_img.subscribe([this](const CodeChange& c) { changed(c); });
}

void CodeHistory::noteMarks() {
    if (m_marks) m_noted = *m_marks;
}

void CodeHistory::changed(const CodeChange& c) {
    if (c.changed.empty()) return;
    const auto from = static_cast<std::ptrdiff_t>(c.changed.begin);
    const auto to = static_cast<std::ptrdiff_t>(c.changed.end);
    if (!m_applying && !c.fromTarget && recorded) {
        CodeStep s;
        s.what = c.what.empty() ? std::string("Code Change") : std::string(c.what);
        s.at = c.changed.begin;
        s.before.assign(m_shadow.begin() + from, m_shadow.begin() + to);
        s.after = m_img.snapshot(c.changed);
        if (m_marks) {
            s.marksAfter = *m_marks;
            s.marksBefore = m_noted.value_or(*m_marks);
        }
        m_noted.reset();
        std::copy(m_img.bytes().begin() + from, m_img.bytes().begin() + to, m_shadow.begin() + from);
        recorded(std::move(s));
        return;
    }
    std::copy(m_img.bytes().begin() + from, m_img.bytes().begin() + to, m_shadow.begin() + from);
}

void CodeHistory::apply(const CodeStep& s, bool undo) {
    if (m_marks) {
        // Only the marks the step moved go back: those it took away return,
        // those it put are taken away. They move before the bytes, so the
        // listing redrawn by the change notice shows them in place.
        const std::set<uint16_t>& from = undo ? s.marksAfter : s.marksBefore;
        const std::set<uint16_t>& to = undo ? s.marksBefore : s.marksAfter;
        for (uint16_t a : from)
            if (!to.count(a)) m_marks->erase(a);
        for (uint16_t a : to)
            if (!from.count(a)) m_marks->insert(a);
    }
    m_applying = true;
    m_img.replace(s.at, undo ? s.before : s.after, undo ? "Undo" : "Redo");
    m_applying = false;
}

}  // namespace kiv::memory
