#pragma once

namespace scryline {

// The change count of a selection that X11 does not count for us.
//
// Another client's copy reaches us twice: we lose ownership of the selection (seen
// by asking the toolkit) and, later, the toolkit's notice of the new owner. On a
// busy machine the two arrive in separate turns of the event loop, so a read of the
// count can fall between them. Each foreign change must count once whichever of
// the two is seen first.
class ClipboardChangeCounter {
public:
    // A write or clear of ours; `owning` is whether we hold the selection after it.
    void ownChange(bool owning)
    {
        ++m_count;
        m_lastChangeOwned = owning;
    }

    // The toolkit's notice of a change made by another client.
    void foreignNotice(bool owning)
    {
        // The change this notice reports was counted when we saw the selection gone.
        if (m_noticeOwed) {
            m_noticeOwed = false;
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
            m_noticeOwed = true;
        }
        return m_count;
    }

    // Whether the last counted change was a write of ours that took the selection.
    bool lastChangeOwned() const { return m_lastChangeOwned; }

private:
    int m_count = 0;
    bool m_lastChangeOwned = false;
    bool m_noticeOwed = false;
};

} // namespace scryline
