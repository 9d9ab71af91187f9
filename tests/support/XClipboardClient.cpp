#include "support/XClipboardClient.h"

#include "support/Async.h"

namespace scryline::test {

XClipboardClient::XClipboardClient(const QString &text)
{
    // -quiet keeps xclip in the foreground, serving the selection until it loses it
    // or is stopped.
    m_process.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                 QStringLiteral("-i"), QStringLiteral("-quiet")});
    m_process.waitForStarted();
    m_process.write(text.toUtf8());
    m_process.closeWriteChannel();
}

XClipboardClient::~XClipboardClient()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

XClipboardClient::Read XClipboardClient::read(const QString &target, const QString &selection)
{
    QProcess process;
    process.start(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), selection, QStringLiteral("-o"), QStringLiteral("-t"), target});
    // Not waitForFinished: when this process owns the selection, it must answer xclip.
    spinUntil([&process] { return process.state() == QProcess::NotRunning; }, 5000);
    Read result;
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

} // namespace scryline::test
