#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace scryline {

// Turns the signals that end a desktop session or a terminal run (SIGTERM at logout or
// from `kill`, SIGINT from Ctrl+C, SIGHUP when the terminal goes) into one call on the
// main thread, so that the process quits the orderly way: our clipboard copy must not
// outlive it. The handler only writes the signal number to a pipe, which is all a
// signal handler may safely do; the event loop reads it.
//
// The first signal calls `quitRequested`; later ones are read and dropped, so that a
// second `kill` while the application shuts down neither runs the quit twice nor ends
// the process half-way. The handlers stay installed for the life of the process.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void(int signalNumber)> quitRequested, QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up (the process then keeps the
    // default behaviour for the signals that failed).
    bool installed() const { return m_installed; }

private:
    void readSignals();

    std::function<void(int)> m_quitRequested;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
    bool m_quitting = false;
};

} // namespace scryline
