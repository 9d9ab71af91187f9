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
    return m_counter.count(ownsClipboard());
}

bool SystemScrylinePasteboard::ownsClipboard() const
{
    return m_clipboard && m_clipboard->ownsClipboard();
}

void SystemScrylinePasteboard::clear()
{
    m_entries.clear();
    m_reported = false;
    if (m_clipboard) {
        m_writing = true;
        m_clipboard->clear(QClipboard::Clipboard);
        m_writing = false;
    }
    m_counter.ownClear(m_reported);
}

void SystemScrylinePasteboard::setString(const QString &text, const QString &type)
{
    // Entries of an earlier write that someone has since replaced are not offered
    // again.
    changeCount();
    if (!m_counter.lastChangeOwned() && !m_entries.empty())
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
    m_counter.ownWrite(ownsClipboard());
}

void SystemScrylinePasteboard::selectionChanged(QClipboard::Mode mode)
{
    if (mode != QClipboard::Clipboard)
        return;
    if (m_writing) {
        m_reported = true;
        return;
    }
    m_counter.foreignNotice(ownsClipboard());
}

} // namespace scryline
