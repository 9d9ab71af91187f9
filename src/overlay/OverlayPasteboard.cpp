/*
 * Chains three steps: the settings turn the answer into clipboard text, the text is written, and a
 * successful write is announced.
 */
#include "overlay/OverlayPasteboard.h"

namespace scryline {

OverlayPasteboard::OverlayPasteboard(ScrylinePasteboard &pasteboard, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard)
{
}

bool OverlayPasteboard::copy(const QString &answer, const AppSettings &settings)
{
    if (!writeResultCopy(m_pasteboard, settings.clipboardValue(answer)))
        return false;
    emit didWrite(m_pasteboard.changeCount());
    return true;
}

} // namespace scryline
