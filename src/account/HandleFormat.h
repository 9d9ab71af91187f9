#pragma once

#include <QSet>
#include <QString>

// The rules for an account's public handle: how typed input is cleaned up, how two
// handles compare, which strings are acceptable and which the service holds back.
// Pure functions, safe on any thread.
namespace scryline::HandleFormat {

// Inclusive bounds on a well-formed handle, in Unicode scalar values.
inline constexpr int minimumLength = 2;
inline constexpr int maximumLength = 39;

// The lower-case words no account may take (built once, on first use).
const QSet<QString> &reserved();

// The full Unicode lower-case mapping, independent of the user's locale. Handles
// that fold alike are the same handle.
QString fold(const QString &handle);

// White space and newlines trimmed from both ends, then every leading "@" removed.
// Nothing is trimmed after the "@" signs.
QString normalise(const QString &input);

// 2 to 39 scalars, each an ASCII letter, a digit, ".", "_" or "-". The argument is
// taken as it stands (callers normalise first).
bool isWellFormed(const QString &handle);

// Whether the folded handle is a reserved word. Does not normalise.
bool isReserved(const QString &handle);

} // namespace scryline::HandleFormat
