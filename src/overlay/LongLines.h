#pragma once

#include <QStringView>

namespace scryline {

// The toolkit lays a paragraph out as one piece, in time that grows faster than its
// length when it holds many differently styled runs. The overlay's answer views cut
// a paragraph longer than this into pieces laid out one by one, each starting a new
// line, so that no answer can hold the view up however long its lines are.
inline constexpr qsizetype longLinePieceLength = 4096;

// Where the first piece of `text` ends when it may hold at most `limit` UTF-16
// units (limit ≥ 1). `text` starts between two user-perceived characters (at the
// start of a line, or where the piece before ended), and every piece ends between
// two: the whole text when it fits, else just after the last white space in the
// second half of the limit that a combining mark does not follow, else at the last
// boundary at or before the limit. A first character longer than the limit is a
// piece of its own, so the end may lie past the limit; it is always at least 1 for
// a text that is not empty. Characters are those of the Unicode rules, taking the
// toolkit's clusters only inside the syllables of the scripts it has rules of its
// own for (a space with the tags or joiners after it, or a joined emoji, is one
// character whatever letter follows it).
qsizetype longLinePieceEnd(QStringView text, qsizetype limit);

} // namespace scryline
