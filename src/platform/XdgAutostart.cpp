/*
 * Registers the program for launch at login by writing, reading and deleting one desktop entry
 * file. Nothing is cached: status() looks the file up afresh through entryPath(), isEnabled()
 * reports the result, and setEnabled() compares it with the wish before it touches the disk. The
 * text to write comes from entryContents() and execValue(), which quotes each argument and then
 * escapes the joined line. A failed write or removal surfaces as LaunchAtLoginError.
 */
#include "platform/XdgAutostart.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace scryline {

namespace {

// Characters that force an Exec argument into double quotes.
bool isReservedInExec(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

QString quoteExecArgument(const QString &argument)
{
    QString result;
    const bool quoted = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), isReservedInExec);
    for (const QChar c : argument) {
        if (c == u'%') {
            result += QStringLiteral("%%"); // a lone % would start a field code
        } else if (quoted && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            result += u'\\';
            result += c;
        } else {
            result += c;
        }
    }
    return quoted ? u'"' + result + u'"' : result;
}

// The general escapes of a string value, applied on top of the Exec quoting.
QString escapeStringValue(const QString &value)
{
    QString result;
    for (const QChar c : value) {
        switch (c.unicode()) {
        // Backslashes added by the quoting are doubled here: the argument a$b is quoted as "a\$b"
        // and lands in the file as "a\\$b".
        case u'\\': result += QStringLiteral("\\\\"); break;
        // A raw newline would end the Exec line and make the rest of the value a line of its own.
        case u'\n': result += QStringLiteral("\\n"); break;
        case u'\t': result += QStringLiteral("\\t"); break;
        case u'\r': result += QStringLiteral("\\r"); break;
        default: result += c; break;
        }
    }
    return result;
}

// Hidden=true in the [Desktop Entry] group. Other groups (actions) do not count.
bool declaresHidden(const QByteArray &contents)
{
    bool inMainGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Each group header sets the flag anew, so keys after another group's header are
            // skipped.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != "Hidden")
            continue;
        // The first Hidden key of the group decides. Spaces around the equals sign are accepted,
        // but the value must be exactly "true" in lower case.
        return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

} // namespace

XdgAutostart::XdgAutostart(QString executable) : m_executable(std::move(executable)) {}

QString XdgAutostart::entryPath()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable reads as an empty string, which is not absolute either and takes the same
    // fallback.
    if (!QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(configHome) + QStringLiteral("/autostart/") + QLatin1StringView(entryFileName);
}

QString XdgAutostart::execValue(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted << quoteExecArgument(argument);
    return escapeStringValue(quoted.join(u' '));
}

QByteArray XdgAutostart::entryContents(const QString &executable)
{
    // The path is a single argument, so /opt/my app/scryline yields Exec="/opt/my app/scryline"
    // --login-launch.
    const QString exec = execValue({executable, QString::fromLatin1(loginLaunchArgument)});
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Scryline\n"
                          "Exec=%1\n"
                          "Terminal=false\n")
        .arg(exec)
        .toUtf8();
}

XdgAutostart::Status XdgAutostart::status() const
{
    QFile file(entryPath());
    if (!file.exists())
        return Status::NotRegistered;
    // An entry the session cannot read does not start anything either.
    if (!file.open(QIODevice::ReadOnly))
        return Status::Disabled;
    return declaresHidden(file.readAll()) ? Status::Disabled : Status::Enabled;
}

bool XdgAutostart::isEnabled() const
{
    return status() == Status::Enabled;
}

void XdgAutostart::setEnabled(bool enabled)
{
    logInfo(ScrylineLog::lifecycle(), QStringLiteral("Updating launch at login; enabled=%1").arg(logBool(enabled)));
    const Status current = status();
    const QString path = entryPath();
    if (enabled) {
        // An enabled entry is left as it stands, its Exec line included; a disabled one is written
        // anew, which drops its Hidden=true.
        if (current == Status::Enabled)
            return;
        const QString executable = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
        const QString folder = QFileInfo(path).absolutePath();
        // mkpath() also succeeds when the folder already exists.
        if (!QDir().mkpath(folder))
            throw LaunchAtLoginError(QStringLiteral("The autostart folder %1 could not be created.").arg(folder).toStdString());
        // Written whole or not at all: a session must never read half an entry.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(entryContents(executable)) < 0 || !file.commit())
            throw LaunchAtLoginError(
                QStringLiteral("The autostart entry %1 could not be written: %2").arg(path, file.errorString()).toStdString());
    } else if (current != Status::NotRegistered) {
        // An entry switched off with Hidden=true is deleted too. When there is no entry, switching
        // off succeeds without doing anything.
        QFile file(path);
        if (!file.remove())
            throw LaunchAtLoginError(
                QStringLiteral("The autostart entry %1 could not be removed: %2").arg(path, file.errorString()).toStdString());
    }
    logInfo(ScrylineLog::lifecycle(), QStringLiteral("Launch at login update completed"));
}

} // namespace scryline
