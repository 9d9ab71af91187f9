#pragma once

#include <QString>

namespace scryline {

// The clipboard as Scryline sees it. X11 has no change count, so an implementation
// keeps its own: raised on every change of the CLIPBOARD selection, ours and others'.
// A result copy is clear(), setString(text, plain text), setString("", transient marker),
// then changeCount() is remembered as Scryline's claim.
class ScrylinePasteboard {
public:
    virtual ~ScrylinePasteboard() = default;

    virtual int changeCount() const = 0;
    virtual void clear() = 0;
    virtual void setString(const QString& text, const QString& type) = 0;
};

// Pasteboard types.
inline constexpr const char* plainTextPasteboardType = "text/plain;charset=utf-8";
// Clipboard managers that follow this convention do not record the entry.
inline constexpr const char* transientPasteboardType = "org.nspasteboard.TransientType";
// Offered with the value "secret" beside every text Scryline puts on a selection:
// clipboard managers that follow this convention keep no history of it.
inline constexpr const char* passwordManagerHintType = "x-kde-passwordManagerHint";

} // namespace scryline
