#include "platform/SystemScrylinePasteboard.h"

#include <QMimeData>

namespace scryline {

SystemScrylinePasteboard::SystemScrylinePasteboard(QClipboard *clipboard, QObject *parent)
    : QObject(parent), m_clipboard(clipboard)
{
    if (m_clipboard)
        connect(m_clipboard, &QClipboard::changed, this, &SystemScrylinePasteboard::selectionChanged);
}

int SystemScrylinePasteboard::changeCount() const
{
    // Another client took the selection and its notice is still on the way.
    if (m_lastChangeOwned && !ownsClipboard()) {
        ++m_count;
        m_lastChangeOwned = false;
    }
    return m_count;
}

bool SystemScrylinePasteboard::ownsClipboard() const
{
    return m_clipboard && m_clipboard->ownsClipboard();
}

void SystemScrylinePasteboard::clear()
{
    m_entries.clear();
    if (m_clipboard) {
        m_writing = true;
        m_clipboard->clear(QClipboard::Clipboard);
        m_writing = false;
    }
    countOwnChange(false);
}

void SystemScrylinePasteboard::setString(const QString &text, const QString &type)
{
    // Entries of an earlier write that someone has since replaced are not offered
    // again.
    changeCount();
    if (!m_lastChangeOwned && !m_entries.empty())
        m_entries.clear();
    std::erase_if(m_entries, [&type](const auto &entry) { return entry.first == type; });
    m_entries.emplace_back(type, text);

    auto *data = new QMimeData;
    for (const auto &[entryType, entryText] : m_entries) {
        if (entryType == QLatin1String(plainTextPasteboardType))
            data->setText(entryText);
        else
            data->setData(entryType, entryText.toUtf8());
    }
    data->setData(QString::fromLatin1(passwordManagerHintType), QByteArrayLiteral("secret"));
    if (m_clipboard) {
        m_writing = true;
        m_clipboard->setMimeData(data, QClipboard::Clipboard);
        m_writing = false;
    } else {
        delete data;
    }
    countOwnChange(ownsClipboard());
}

void SystemScrylinePasteboard::countOwnChange(bool owning)
{
    ++m_count;
    m_lastChangeOwned = owning;
}

void SystemScrylinePasteboard::selectionChanged(QClipboard::Mode mode)
{
    if (mode != QClipboard::Clipboard || m_writing)
        return;
    // A late notice of our own write: while we hold the selection nobody else wrote.
    if (m_lastChangeOwned && ownsClipboard())
        return;
    ++m_count;
    m_lastChangeOwned = false;
}

} // namespace scryline
