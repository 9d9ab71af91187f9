#pragma once

#include <QLoggingCategory>
#include <QString>

#include <mutex>
#include <vector>

namespace scryline {

// The program's diagnostics: one subsystem, seven categories. Everything logs
// through these accessors; nothing creates a category of its own.
//
// A message is a fixed English sentence without a closing full stop, optionally a
// further fixed clause after "; ", then "; name=value" pairs. Only identifiers and
// measurements are ever interpolated: never screen text, answers, prompts, tokens,
// URLs of callbacks, request bodies or error descriptions.
namespace ScrylineLog {
inline constexpr char subsystem[] = "com.vellmar.Scryline";

const QLoggingCategory &lifecycle();
const QLoggingCategory &settings();
const QLoggingCategory &trigger();
const QLoggingCategory &capture();
const QLoggingCategory &network();
const QLoggingCategory &overlay();
const QLoggingCategory &timing();
} // namespace ScrylineLog

// The four levels in use. Sent to the journal as debug, info, notice and err; debug
// only when the toolkit's logging rules enable it.
enum class LogLevel { Debug, Info, Default, Error };

void logLine(const QLoggingCategory &category, LogLevel level, const QString &message);

inline void logDebug(const QLoggingCategory &category, const QString &message) { logLine(category, LogLevel::Debug, message); }
inline void logInfo(const QLoggingCategory &category, const QString &message) { logLine(category, LogLevel::Info, message); }
inline void logDefault(const QLoggingCategory &category, const QString &message) { logLine(category, LogLevel::Default, message); }
inline void logError(const QLoggingCategory &category, const QString &message) { logLine(category, LogLevel::Error, message); }

// Value formats of log pairs, matching the fixed message shapes.
inline QString logBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// Six decimals, locale-independent ("2.000000").
QString logFloat(double value);

// Every line is written as formatLogMessage() gives it, so that text from outside in
// a field (a request ID, a service's version)
// can neither break a line nor swell it, whoever logs it: control and format
// characters are shown as escapes ("\n", "\u202E"), in the sentence too; a field
// value longer than maximumLogValueLength is cut after whole characters and ends in
// "…"; fields after the first maximumLogFields are left out ("…"). Fixed sentences,
// our own numbers and ordinary identifiers pass unchanged. The fields begin at the
// first "; name=", `name` an ASCII identifier; a value runs to the next " name=" or
// to the end; text from outside goes in through logText() (base/LogText.h), so that
// it reads as one value.
inline constexpr qsizetype maximumLogValueLength = 128;
inline constexpr int maximumLogFields = 32;
QString formatLogMessage(const QString &message);

// Installs the process's message handler: every message to stderr, and ours to the
// system journal (syslog) with the level mapping above.
void installLogMessageHandler();

// Captures every line logged through logLine while it lives, as it is written
// (tests assert exact lines with it). Thread-safe.
class LogRecorder {
public:
    struct Line {
        QString category; // the short name: "lifecycle", "capture", …
        LogLevel level;
        QString message;
        bool operator==(const Line &) const = default;
    };

    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    std::vector<Line> lines() const;
    // Messages of one category ("capture"), in order.
    QStringList messages(const QString &category) const;
    // Every message of every category, in order.
    QStringList allMessages() const;
    void clear();

private:
    friend void logLine(const QLoggingCategory &, LogLevel, const QString &);
    void record(Line line);

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

} // namespace scryline
