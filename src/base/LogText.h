#pragma once

#include <QString>
#include <QStringView>

namespace scryline {

// Text from outside the program as a field value. Every "\", ";" and "=" in it is
// written after a backslash ("x\; requestID\=forged"), so whatever it holds reads as
// one value: it can neither end its field nor start fields of its own, and so
// neither forge a field nor push the line's own fields past maximumLogFields.
// Whatever is interpolated into a message and not written by this program goes
// through here.
QString logText(QStringView outside);

} // namespace scryline
