#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

namespace scryline::test {

// An unlocked, empty gnome-keyring on this test's session bus, as a headless login
// would give. Must start before anything in the process talks to the Secret
// Service: otherwise the bus starts a locked keyring whose unlock prompt cannot
// show. Sets XDG_DATA_HOME, XDG_RUNTIME_DIR and the daemon's variables for the
// process and removes DISPLAY for it and for whatever the bus starts, so no prompt
// ever reaches an X server. The variables are as they were again once the object
// goes, so a later case of the same program starts from the environment it was given.
class ThrowawayKeyring {
public:
    ThrowawayKeyring() = default;
    ~ThrowawayKeyring();
    ThrowawayKeyring(const ThrowawayKeyring &) = delete;
    ThrowawayKeyring &operator=(const ThrowawayKeyring &) = delete;

    // False (with the reason in `error()`) when the daemon did not start.
    bool start();
    QString error() const { return m_error; }

private:
    // Sets (or with no value removes) a variable of the process, keeping its first
    // value to give back.
    void setVariable(const QByteArray &name, const std::optional<QByteArray> &value);

    std::map<QByteArray, std::optional<QByteArray>> m_replaced;
    QTemporaryDir m_dataHome;
    QTemporaryDir m_runtimeDir;
    QString m_error;
};

// A session bus of our own, started for one test and stopped with the object.
// Without activation nothing can be started on it, so no Secret Service exists
// there; with it, the bus starts the installed services on demand (a keyring
// started so is locked and cannot prompt).
class PrivateSessionBus {
public:
    enum class Activation { none, installedServices };

    explicit PrivateSessionBus(Activation activation);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool start();
    QString address() const { return m_address; }
    // An environment for a child process on this bus, with fresh data and runtime
    // folders and no X display.
    QProcessEnvironment childEnvironment() const;

private:
    Activation m_activation;
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// Lets go of this process's Secret Service connection (libsecret's shared service and
// its session connection) before the bus it reached goes: the connection would end
// the process when its bus closes, and a later case on a bus of its own needs a new one.
void releaseSecretServiceConnection();

// The test helper program next to the test programs.
QString testProcessPath();

struct ProcessResult {
    int exitCode = -1;
    bool crashed = true;
    QString standardOutput; // trimmed
    QString standardError;
};

// Runs the helper with `arguments` to its end (processing events meanwhile, so a
// peer in this process can answer it).
ProcessResult runTestProcess(const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace scryline::test
