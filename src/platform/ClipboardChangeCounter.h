#pragma once

namespace scryline {

// The change count of a selection that X11 does not count for us.
//
// Another client's copy reaches us twice: we lose ownership of the selection (seen
// by asking the toolkit) and, later, the toolkit's notice of the new owner. On a
// busy machine the two arrive in separate turns of the event loop, so a read of the
// count can fall between them. Each change must count once in every order the
// toolkit (Qt's xcb clipboard) produces:
// - Our write is reported at once, never again later.
// - Our clear that reaches the server (the selection had an owner) is reported at
//   once and, later, once more as if another client had made it: the toolkit does
//   not tell its own clear from anyone else's. One that finds no owner is not sent
//   and not reported.
// - Another client's copy: the loss (when we held the selection), then the notice.
// - The toolkit drops every notice still on its way about a change no newer than a
//   write of ours. A write takes the selection at the toolkit's latest server time,
//   which is past every loss it has shown us and every clear of ours, so after a
//   write no notice of those comes any more.
// So the count keeps how many late notices report changes it counted already, and
// forgets them at each write of ours.
class ClipboardChangeCounter {
public:
    // A write of ours; `owning` is whether we hold the selection after it.
    void ownWrite(bool owning)
    {
        ++m_count;
        m_lastChangeOwned = owning;
        m_noticesOwed = 0;
    }

    // A clear of ours; `reported` is whether the toolkit reported it at once, which
    // it does exactly when the clear went to the server, and then a notice follows.
    void ownClear(bool reported)
    {
        ++m_count;
        m_lastChangeOwned = false;
        if (reported)
            ++m_noticesOwed;
    }

    // The toolkit's notice of a change made by another client (as far as it knows).
    void foreignNotice(bool owning)
    {
        // A change counted already: our clear, or a loss seen before its notice.
        if (m_noticesOwed > 0) {
            --m_noticesOwed;
            return;
        }
        // While our last write still holds the selection nobody else wrote since.
        if (m_lastChangeOwned && owning)
            return;
        ++m_count;
        m_lastChangeOwned = false;
    }

    // The count now, given whether we still hold the selection: a selection we
    // lost counts as a change even before its notice arrives.
    int count(bool owning)
    {
        if (m_lastChangeOwned && !owning) {
            ++m_count;
            m_lastChangeOwned = false;
            ++m_noticesOwed;
        }
        return m_count;
    }

    // Whether the last counted change was a write of ours that took the selection.
    bool lastChangeOwned() const { return m_lastChangeOwned; }

private:
    int m_count = 0;
    bool m_lastChangeOwned = false;
    int m_noticesOwed = 0;
};

} // namespace scryline
