#pragma once

#include <QString>

namespace scryline {

// The clipboard as Scryline sees it. X11 has no change count, so an implementation
// keeps its own: raised on every change of the CLIPBOARD selection, ours and others'.
// A result copy is clear(), setString(text, plain text), setString("", transient marker),
// then changeCount() is remembered as Scryline's claim. setString() says whether the
// text is on the clipboard now: a refused write leaves the clipboard as it was, and a
// copy with a refused write is a failed copy that claims nothing.
class ScrylinePasteboard {
public:
    virtual ~ScrylinePasteboard() = default;

    virtual int changeCount() const = 0;
    virtual void clear() = 0;
    virtual bool setString(const QString& text, const QString& type) = 0;
};

// Pasteboard types.
inline constexpr const char* plainTextPasteboardType = "text/plain;charset=utf-8";
// Clipboard managers that follow this convention do not record the entry.
inline constexpr const char* transientPasteboardType = "org.nspasteboard.TransientType";
// Offered with the value "secret" beside every text Scryline puts on a selection:
// clipboard managers that follow this convention keep no history of it.
inline constexpr const char* passwordManagerHintType = "x-kde-passwordManagerHint";

// A result copy's writes: clear(), `value` as plain text, the empty transient marker.
// True when both writes were taken; the first refused write ends the copy.
inline bool writeResultCopy(ScrylinePasteboard& pasteboard, const QString& value)
{
    pasteboard.clear();
    return pasteboard.setString(value, QString::fromLatin1(plainTextPasteboardType))
        && pasteboard.setString(QString(), QString::fromLatin1(transientPasteboardType));
}

} // namespace scryline
