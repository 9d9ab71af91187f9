#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

namespace scryline::test {

bool runXrandr(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess xrandr;
    xrandr.setProcessEnvironment(environment);
    xrandr.start(QStringLiteral("xrandr"), arguments);
    return xrandr.waitForFinished(10000) && xrandr.exitStatus() == QProcess::NormalExit && xrandr.exitCode() == 0;
}

PrivateXServer::~PrivateXServer()
{
    m_server.terminate();
    m_server.waitForFinished(5000);
}

bool PrivateXServer::start(QSize rootSize)
{
    if (!m_displayFile.open())
        return false;
    m_server.setProgram(QStringLiteral("Xvfb"));
    // -noreset: the server would otherwise forget its monitors whenever its last
    // client (each short-lived xrandr) leaves.
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-noreset"),
        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("+extension"), QStringLiteral("RANDR"),
        QStringLiteral("-screen"), QStringLiteral("0"),
        QStringLiteral("%1x%2x24").arg(rootSize.width()).arg(rootSize.height())});
    const int fd = m_displayFile.handle();
    m_server.setChildProcessModifier([fd] { ::dup2(fd, 3); });
    m_server.start();
    if (!m_server.waitForStarted())
        return false;
    // The server writes its display number to the file once it accepts clients.
    for (int i = 0; i < 100 && m_display.isEmpty(); ++i) {
        QThread::msleep(50);
        m_displayFile.seek(0);
        const QByteArray number = m_displayFile.readAll().trimmed();
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    return !m_display.isEmpty();
}

QProcessEnvironment PrivateXServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    return env;
}

bool PrivateXServer::setMonitor(const QString &name, const QString &geometry, const QString &output) const
{
    return runXrandr({QStringLiteral("--setmonitor"), name, geometry, output}, environment());
}

PrivateXServer::Run PrivateXServer::runCurrentTestAgain(const char *roleVariable) const
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(roleVariable), QStringLiteral("1"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {filter});
    Run run;
    run.finished = child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.exitCode = run.finished ? child.exitCode() : -1;
    run.output = QString::fromUtf8(child.readAllStandardOutput());
    run.errors = QString::fromUtf8(child.readAllStandardError());
    return run;
}

} // namespace scryline::test
