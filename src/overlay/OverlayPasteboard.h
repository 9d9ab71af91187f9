#pragma once

#include "model/AppSettings.h"
#include "overlay/ScrylinePasteboard.h"

#include <QObject>
#include <QString>

namespace scryline {

// The Copy button of a result overlay. Puts the answer on the clipboard in exactly
// the form the automatic copy of an analysis uses (the settings decide whether the
// prompt goes with it), marked transient, and says which clipboard change count is
// now Scryline's, so that the application can later remove its own copy, and only
// its own. Main thread only.
class OverlayPasteboard final : public QObject {
    Q_OBJECT

public:
    explicit OverlayPasteboard(ScrylinePasteboard &pasteboard, QObject *parent = nullptr);

    // Replaces the clipboard's contents with the answer, then emits didWrite with the
    // change count read just after the writes. False, without didWrite, when the
    // system refused a write: the answer is not on the clipboard.
    bool copy(const QString &answer, const AppSettings &settings);

signals:
    // Emitted synchronously inside a copy that succeeded: a directly connected observer
    // has recorded the count before copy() returns.
    void didWrite(int changeCount);

private:
    ScrylinePasteboard &m_pasteboard;
};

} // namespace scryline
