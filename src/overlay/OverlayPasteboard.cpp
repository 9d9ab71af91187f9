#include "overlay/OverlayPasteboard.h"

namespace scryline {

OverlayPasteboard::OverlayPasteboard(ScrylinePasteboard &pasteboard, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard)
{
}

void OverlayPasteboard::copy(const QString &answer, const AppSettings &settings)
{
    const QString value = settings.clipboardValue(answer);
    m_pasteboard.clear();
    m_pasteboard.setString(value, QString::fromLatin1(plainTextPasteboardType));
    m_pasteboard.setString(QString(), QString::fromLatin1(transientPasteboardType));
    emit didWrite(m_pasteboard.changeCount());
}

} // namespace scryline
