#include "base/Log.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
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
    case QtWarningMsg: levelName = ours ? "default" : "warning"; priority = ours ? LOG_NOTICE : LOG_WARNING; break;
    case QtCriticalMsg: levelName = "error"; priority = LOG_ERR; break;
    case QtFatalMsg: levelName = "fatal"; priority = LOG_CRIT; break;
    }
    const QByteArray line = (category + QStringLiteral(" [") + QLatin1StringView(levelName) + QStringLiteral("] ") + message).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    if (ours)
        syslog(priority, "%s", line.constData());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void logLine(const QLoggingCategory &category, LogLevel level, const QString &message)
{
    {
        std::lock_guard lock(recordersMutex());
        if (!recorders().empty()) {
            const QString name = shortCategoryName(category.categoryName());
            for (LogRecorder *recorder : recorders())
                recorder->record({name, level, message});
        }
    }
    switch (level) {
    case LogLevel::Debug:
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

QString logFloat(double value)
{
    return QString::number(value, 'f', 6);
}

void installLogMessageHandler()
{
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
    std::lock_guard lock(recordersMutex());
    auto &list = recorders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void LogRecorder::record(Line line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
}

std::vector<LogRecorder::Line> LogRecorder::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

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
