#include "app/TerminationSignals.h"

#include "base/Log.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace scryline {

namespace {

constexpr std::array<int, 3> terminationSignals{SIGTERM, SIGINT, SIGHUP};

// Created once and never closed: a signal may arrive at any moment until the process
// is gone, also after the object that reads the pipe has been destroyed.
int signalPipe[2] = {-1, -1};

void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: with the pipe full (nobody reading any more) the byte is dropped.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool openSignalPipe()
{
    if (signalPipe[0] >= 0)
        return true;
    return ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void drainSignalPipe(std::function<void(int)> each)
{
    unsigned char buffer[64];
    for (;;) {
        const ssize_t count = ::read(signalPipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            if (each)
                each(buffer[i]);
    }
}

QString signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signalNumber);
    }
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int signalNumber)> quitRequested, QObject *parent)
    : QObject(parent), m_quitRequested(std::move(quitRequested))
{
    if (!openSignalPipe()) {
        logError(ScrylineLog::lifecycle(), QStringLiteral("Termination signals not handled; errno=") + QString::number(errno));
        return;
    }
    // Signals from before this object belong to nobody.
    drainSignalPipe({});
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    m_installed = true;
    for (const int signalNumber : terminationSignals) {
        struct sigaction action {};
        action.sa_handler = writeSignalNumber;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls elsewhere resume rather than fail with EINTR.
        action.sa_flags = SA_RESTART;
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            m_installed = false;
            logError(ScrylineLog::lifecycle(), QStringLiteral("Termination signal not handled; signal=") + signalName(signalNumber));
        }
    }
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readSignals()
{
    drainSignalPipe([this](int signalNumber) {
        if (m_quitting) {
            logDefault(ScrylineLog::lifecycle(), QStringLiteral("Already quitting; signal ignored; signal=") + signalName(signalNumber));
            return;
        }
        m_quitting = true;
        logDefault(ScrylineLog::lifecycle(), QStringLiteral("Quit requested by signal; signal=") + signalName(signalNumber));
        if (m_quitRequested)
            m_quitRequested(signalNumber);
    });
}

} // namespace scryline
