/*
 * Log text passes through one path: logLine() formats it, copies it to the live recorders and then
 * gives it to Qt, whose installed handler prints it to stderr and sends this application's own
 * categories to syslog as well. Formatting splits a message into prose and "name=value" fields,
 * escapes characters that could disturb a line, and limits the length of each value and the number
 * of fields. Text from outside goes through logText() before it is put into a message, so that it
 * cannot pass for a field. The list of recorders is shared and has its own mutex.
 */
#include "base/Log.h"
#include "base/LogText.h"

#include "base/Text.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <syslog.h>

namespace scryline {

namespace ScrylineLog {
// Function-local statics: created once, thread-safely, on first use from any thread.
// Debug lines stay out of the journal unless the user turns them on through the
// toolkit's logging rules (QT_LOGGING_RULES="com.vellmar.Scryline.*.debug=true").
#define SCRYLINE_CATEGORY(function, name)                                                   \
    const QLoggingCategory &function()                                                      \
    {                                                                                       \
        static const QLoggingCategory category("com.vellmar.Scryline." name, QtInfoMsg);    \
        return category;                                                                    \
    }
SCRYLINE_CATEGORY(lifecycle, "lifecycle")
SCRYLINE_CATEGORY(settings, "settings")
SCRYLINE_CATEGORY(trigger, "trigger")
SCRYLINE_CATEGORY(capture, "capture")
SCRYLINE_CATEGORY(network, "network")
SCRYLINE_CATEGORY(overlay, "overlay")
SCRYLINE_CATEGORY(timing, "timing")
#undef SCRYLINE_CATEGORY
} // namespace ScrylineLog

namespace {

constexpr QLatin1StringView categoryPrefix("com.vellmar.Scryline.");

// Guards the list of recorders. logLine() holds it while taking a recorder's own mutex, so code
// holding a recorder's mutex must not ask for this one.
std::mutex &recordersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<LogRecorder *> &recorders()
{
    static std::vector<LogRecorder *> list;
    return list;
}

// Cuts the common prefix, leaving for example "capture"; a name without the prefix is returned
// whole.
QString shortCategoryName(const char *name)
{
    const QString full = QString::fromLatin1(name);
    return full.startsWith(categoryPrefix) ? full.mid(categoryPrefix.size()) : full;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "default");
    const bool ours = category.startsWith(categoryPrefix);
    const char *levelName = "debug";
    int priority = LOG_DEBUG;
    switch (type) {
    case QtDebugMsg: levelName = "debug"; priority = LOG_DEBUG; break;
    case QtInfoMsg: levelName = "info"; priority = LOG_INFO; break;
    // logLine() sends its Default level as a Qt warning, so a warning in one of our categories is
    // named "default" here and logged as a notice. Warnings from Qt and other libraries stay
    // warnings.
    case QtWarningMsg: levelName = ours ? "default" : "warning"; priority = ours ? LOG_NOTICE : LOG_WARNING; break;
    case QtCriticalMsg: levelName = "error"; priority = LOG_ERR; break;
    case QtFatalMsg: levelName = "fatal"; priority = LOG_CRIT; break;
    }
    const QByteArray line = (category + QStringLiteral(" [") + QLatin1StringView(levelName) + QStringLiteral("] ") + message).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    // The text is passed as an argument, not as the format, so a percent sign in a message is
    // printed as it stands.
    if (ours)
        syslog(priority, "%s", line.constData());
    if (type == QtFatalMsg)
        std::abort();
}

constexpr qsizetype maximumFieldNameLength = 64;
constexpr QChar ellipsis(0x2026);

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isFieldNameCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

// The length of the field name that starts at `at` and is followed by "=", else 0.
qsizetype fieldNameAt(QStringView text, qsizetype at)
{
    if (at >= text.size() || !isAsciiLetter(text[at]))
        return 0;
    qsizetype end = at + 1;
    // The scan may go one character past the limit, which is how a name that is too long shows: 64
    // letters before "=" give 64, while 65 stop at a length of 65 and give 0.
    while (end < text.size() && end - at <= maximumFieldNameLength && isFieldNameCharacter(text[end]))
        ++end;
    if (end - at > maximumFieldNameLength || end >= text.size() || text[end] != u'=')
        return 0;
    return end - at;
}

// Characters that would break a line, reorder it on screen or hide inside it.
bool isShownAsEscape(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    // Only a lone half gets here, as characterAt() joins proper pairs first.
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString escapeFor(char32_t c)
{
    switch (c) {
    case U'\n': return QStringLiteral("\\n");
    case U'\r': return QStringLiteral("\\r");
    case U'\t': return QStringLiteral("\\t");
    default: break;
    }
    if (c > 0xFFFF)
        return QStringLiteral("\\U") + QString::number(uint(c), 16).toUpper().rightJustified(8, u'0');
    return QStringLiteral("\\u") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

// The character at `i`, a surrogate pair read as one; `units` is set to its length.
char32_t characterAt(QStringView text, qsizetype i, qsizetype &units)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    units = 1;
    return text[i].unicode();
}

bool hasEscapes(QStringView text)
{
    qsizetype units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        if (isShownAsEscape(characterAt(text, i, units)))
            return true;
    }
    return false;
}

// Appends `text` with its control and format characters as escapes, one whole
// character at a time while the result stays within `limit`; false when it stopped
// short.
bool appendEscaped(QString &out, QStringView text, qsizetype limit = std::numeric_limits<qsizetype>::max())
{
    qsizetype units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        const char32_t c = characterAt(text, i, units);
        if (isShownAsEscape(c)) {
            const QString escape = escapeFor(c);
            // The limit counts everything already in `out`, and an escape goes in whole or not at
            // all.
            if (out.size() + escape.size() > limit)
                return false;
            out += escape;
        } else {
            if (out.size() + units > limit)
                return false;
            out += text.mid(i, units);
        }
    }
    return true;
}

// One field's value as written: escaped, and cut after whole characters with an
// ellipsis when it would be longer than maximumLogValueLength.
QString formatValue(QStringView value)
{
    // Short, plain values skip the cluster work. A short value with escapes cannot, since it may
    // grow past the limit.
    if (value.size() <= maximumLogValueLength && !hasEscapes(value))
        return value.toString();
    // More than enough to fill the limit: every character takes at least one place.
    const QString head = value.left(2 * maximumLogValueLength).toString();
    QString out;
    qsizetype lastCut = 0; // the end of the last whole cluster that leaves room for "…"
    qsizetype firstClusterEnd = -1;
    GraphemeBoundaries boundaries(head);
    for (qsizetype start = 0; start < head.size();) {
        qsizetype end = boundaries.toNext();
        // A boundary that does not advance would repeat this loop for good, so the rest is then
        // taken as one cluster.
        if (end <= start)
            end = head.size();
        if (firstClusterEnd < 0)
            firstClusterEnd = end;
        QString piece;
        appendEscaped(piece, QStringView(head).mid(start, end - start));
        // With a limit of 10, twelve letters "a" would go like this: `lastCut` reaches 9, the
        // tenth letter still fits but leaves no room for the ellipsis, and the eleventh overflows.
        // The result is nine letters and "…", ten in all.
        if (out.size() + piece.size() > maximumLogValueLength) {
            if (lastCut > 0) {
                out.truncate(lastCut);
                // Never end on the first half of a logText() escape ("\" before the "…").
                qsizetype backslashes = 0;
                while (backslashes < out.size() && out[out.size() - 1 - backslashes] == u'\\')
                    ++backslashes;
                // An even run of backslashes is made of whole escaped pairs. In an odd run the
                // last one has lost the character it escaped, so it is dropped.
                if (backslashes % 2 == 1)
                    out.chop(1);
            } else {
                // One cluster longer than the limit: cut it between its characters.
                out.clear();
                // A first cluster that fills the limit exactly also ends here once more text
                // follows, because it left no cut point. One place is kept for the ellipsis.
                appendEscaped(out, QStringView(head).left(firstClusterEnd), maximumLogValueLength - 1);
            }
            return out + ellipsis;
        }
        out += piece;
        if (out.size() < maximumLogValueLength)
            lastCut = out.size();
        start = end;
    }
    return out;
}

} // namespace

// Expects prose, then "; ", then fields separated by spaces. In "Saved; path=/a b size=3" the
// fields start at 7. The space before "b" does not end the value, because no "=" follows that
// name, but the one before "size=" does, so the path is "/a b".
QString formatLogMessage(const QString &message)
{
    const QStringView text(message);
    qsizetype fieldsAt = -1;
    for (qsizetype at = text.indexOf(u"; "); at >= 0; at = text.indexOf(u"; ", at + 2)) {
        // A "; " inside the prose is passed over unless a field name and "=" come right after it.
        if (fieldNameAt(text, at + 2) > 0) {
            fieldsAt = at + 2;
            break;
        }
    }
    QString out;
    appendEscaped(out, fieldsAt < 0 ? text : text.left(fieldsAt));
    if (fieldsAt < 0)
        return out;

    int fields = 0;
    for (qsizetype at = fieldsAt; at < text.size();) {
        // Tested before a field is written, so a message with exactly the maximum number of fields
        // gets no "…" mark.
        if (fields == maximumLogFields) {
            out += QStringLiteral(" …");
            break;
        }
        // Not 0 here: `at` is set only to places where fieldNameAt() has already found a name, or
        // past the end, which stops the loop.
        const qsizetype nameLength = fieldNameAt(text, at);
        const qsizetype valueAt = at + nameLength + 1;
        // The value runs to the next " name=", or to the end.
        qsizetype valueEnd = text.size();
        for (qsizetype space = text.indexOf(u' ', valueAt); space >= 0; space = text.indexOf(u' ', space + 1)) {
            if (fieldNameAt(text, space + 1) > 0) {
                valueEnd = space;
                break;
            }
        }
        if (fields > 0)
            out += u' ';
        // The name needs no escaping, as it holds only ASCII letters, digits and underscores.
        out += text.mid(at, nameLength + 1);
        out += formatValue(text.mid(valueAt, valueEnd - valueAt));
        ++fields;
        at = valueEnd + 1;
    }
    return out;
}

void logLine(const QLoggingCategory &category, LogLevel level, const QString &text)
{
    const QString message = formatLogMessage(text);
    {
        // Held through the calls, so that a recorder cannot be destroyed while it is being written
        // to. Recorders get every line, also at levels the category has turned off, because those
        // checks come later.
        std::lock_guard lock(recordersMutex());
        if (!recorders().empty()) {
            const QString name = shortCategoryName(category.categoryName());
            for (LogRecorder *recorder : recorders())
                recorder->record({name, level, message});
        }
    }
    switch (level) {
    case LogLevel::Debug:
        // noquote() keeps QDebug from adding quotes and escaping the formatted text a second time.
        if (category.isDebugEnabled())
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << message;
        break;
    case LogLevel::Info:
        if (category.isInfoEnabled())
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).info().noquote() << message;
        break;
    case LogLevel::Default:
        if (category.isWarningEnabled())
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote() << message;
        break;
    case LogLevel::Error:
        if (category.isCriticalEnabled())
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << message;
        break;
    }
}

// Turns "a; b=c" into "a\; b\=c". formatLogMessage() still finds the "; ", but the backslash
// before "=" means that no field name is recognised there. Backslashes are doubled, so the
// original can be told from the escapes.
QString logText(QStringView outside)
{
    QString out;
    out.reserve(outside.size());
    for (const QChar c : outside) {
        if (c == u'\\' || c == u';' || c == u'=')
            out += u'\\';
        out += c;
    }
    return out;
}

// Fixed notation with six decimals whatever the size or locale: 0.5 gives "0.500000".
QString logFloat(double value)
{
    return QString::number(value, 'f', 6);
}

void installLogMessageHandler()
{
    // syslog may keep the pointer to the name rather than a copy, so it has to be a string that
    // lives as long as the process, as this literal does.
    openlog("scryline", LOG_PID, LOG_USER);
    qInstallMessageHandler(messageHandler);
}

LogRecorder::LogRecorder()
{
    std::lock_guard lock(recordersMutex());
    recorders().push_back(this);
}

LogRecorder::~LogRecorder()
{
    // Waits for a logLine() that is passing a line to the recorders, so none of them can reach
    // this object after it has left the list.
    std::lock_guard lock(recordersMutex());
    auto &list = recorders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void LogRecorder::record(Line line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
}

// Returns a copy, so the caller can go through it while other threads keep logging.
std::vector<LogRecorder::Line> LogRecorder::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

// Takes the short name, such as "capture", since that is what logLine() stores; the full category
// name matches nothing of ours.
QStringList LogRecorder::messages(const QString &category) const
{
    std::lock_guard lock(m_mutex);
    QStringList result;
    for (const Line &line : m_lines) {
        if (line.category == category)
            result << line.message;
    }
    return result;
}

QStringList LogRecorder::allMessages() const
{
    std::lock_guard lock(m_mutex);
    QStringList result;
    for (const Line &line : m_lines)
        result << line.message;
    return result;
}

void LogRecorder::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace scryline
