#include "platform/ProcessRelauncher.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QProcess>

namespace scryline {

ProcessRelauncher::ProcessRelauncher(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
}

QCoro::Task<void> ProcessRelauncher::relaunch()
{
    const QString program = m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program;
    // startDetached returns once the new process has executed the program (or
    // failed to), so a true result means the replacement is running.
    QProcess process;
    process.setProgram(program);
    process.setArguments(m_arguments);
    if (!process.startDetached())
        throw RelaunchError(QStringLiteral("Scryline could not start a new instance: %1").arg(process.errorString()).toStdString());
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Replacement instance started for relaunch"));
    co_return;
}

} // namespace scryline
