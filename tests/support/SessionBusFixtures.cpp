/*
 * Gives tests a throwaway keyring, a private message bus and a helper process to run against them.
 * ThrowawayKeyring changes the environment of the test process itself and puts it back on
 * destruction, while PrivateSessionBus leaves that alone and hands its settings out through
 * childEnvironment(), which also configures its own daemon. That environment can be passed to
 * runTestProcess() so the helper talks to the private bus, but it carries the bus address only
 * after start() has succeeded. releaseSecretServiceConnection() drops the process's shared
 * connection, so a later one can follow a changed bus address.
 */
#include "support/SessionBusFixtures.h"

#include "support/Async.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

// glib names a struct member after a Qt keyword macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace scryline::test {

ThrowawayKeyring::~ThrowawayKeyring()
{
    // An empty optional means the variable was not set at all, which differs from set but empty,
    // so it is unset again.
    for (const auto &[name, value] : m_replaced) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

void ThrowawayKeyring::setVariable(const QByteArray &name, const std::optional<QByteArray> &value)
{
    // Only the first change records the old value. If the daemon's output names XDG_RUNTIME_DIR
    // after start() has already set it, the value from before start() is still the one restored.
    if (!m_replaced.contains(name))
        m_replaced.emplace(name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt);
    if (value)
        qputenv(name.constData(), *value);
    else
        qunsetenv(name.constData());
}

bool ThrowawayKeyring::start()
{
    // The process-wide session bus connection stays tied to the bus it first met; a
    // program whose cases each start a bus of their own talks to this case's bus through
    // a connection of its own, closed when the keyring is ready.
    static int connections = 0;
    // Qt hands back the existing connection when a name is already in use, so the counter keeps a
    // second keyring from getting the first one's bus.
    const QString connectionName = QStringLiteral("scryline-test-keyring-%1").arg(++connections);
    QDBusConnection sessionBus = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), connectionName);
    const auto closeConnection = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connectionName); });
    if (!m_dataHome.isValid() || !m_runtimeDir.isValid()) {
        m_error = QStringLiteral("no temporary folders");
        return false;
    }
    // The XDG base directory rules require a runtime folder that its owner alone can access, mode
    // 0700.
    QFile::setPermissions(m_runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setVariable("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    setVariable("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
    setVariable("DISPLAY", std::nullopt);
    // Services the bus starts (the keyring's prompter) must not find a display either.
    using Environment = QMap<QString, QString>;
    // Without the registration Qt cannot marshal the map as the string dictionary this bus method
    // takes.
    qDBusRegisterMetaType<Environment>();
    QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("UpdateActivationEnvironment"));
    // The method can add or change variables but not remove them, so both are overwritten instead.
    update << QVariant::fromValue(Environment{{QStringLiteral("DISPLAY"), QString()}, {QStringLiteral("WAYLAND_DISPLAY"), QString()}});
    if (!sessionBus.isConnected() || sessionBus.call(update).type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("the session bus refused a new activation environment");
        return false;
    }

    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted()) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    daemon.write("test\n");
    // The daemon reads the password up to the end of its input; left open, the channel would keep
    // it waiting until the timeout below.
    daemon.closeWriteChannel();
    if (!daemon.waitForFinished(30000) || daemon.exitCode() != 0) {
        m_error = QStringLiteral("gnome-keyring-daemon failed: ") + QString::fromLocal8Bit(daemon.readAllStandardError());
        return false;
    }
    // The daemon prints the variables a shell would evaluate.
    for (const QByteArray &line : daemon.readAllStandardOutput().split('\n')) {
        // Splits at the first equals sign only: "A=b=c" gives name "A" and value "b=c". Lines
        // without one, such as the empty piece after the last newline, are skipped, as are lines
        // with no name.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            setVariable(line.left(equals), line.mid(equals + 1));
    }
    // The launcher may return before the daemon holds its bus name; a request in
    // that gap would make the bus start a second, locked keyring.
    QDBusConnectionInterface *bus = sessionBus.interface();
    QElapsedTimer waited;
    waited.start();
    // A failed query yields false and so counts as not registered yet; polling goes on every 20 ms
    // for about 30 seconds.
    while (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) {
        if (waited.elapsed() > 30000) {
            m_error = QStringLiteral("the keyring never took its bus name");
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

PrivateSessionBus::PrivateSessionBus(Activation activation) : m_activation(activation) {}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

bool PrivateSessionBus::start()
{
    if (!m_folder.isValid())
        return false;
    // These are the folders childEnvironment() points to, so they must exist before the daemon
    // starts.
    for (const char *name : {"data", "runtime"})
        QDir(m_folder.path()).mkdir(QString::fromLatin1(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray services = m_activation == Activation::installedServices
        ? QByteArrayLiteral("  <standard_session_servicedirs/>\n")
        : QByteArray();
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
        + QFile::encodeName(m_folder.path()) + "</listen>\n  <auth>EXTERNAL</auth>\n" + services
        + "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    // Closing flushes the configuration, which the daemon reads as soon as it starts.
    file.close();

    // Services the bus starts inherit its environment: fresh folders, no display.
    m_daemon.setProcessEnvironment(childEnvironment());
    // With --nofork the bus stays the very process m_daemon holds, so the destructor's kill
    // reaches it. The socket gets a generated name inside the folder, so the address has to be
    // read from standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted())
        return false;
    // The line may arrive in pieces. The 10 seconds apply to each wait, not to the whole loop, and
    // a daemon that exits early ends it with false.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000))
            return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

QProcessEnvironment PrivateSessionBus::childEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("runtime")));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    // Still empty while start() launches the daemon, which then keeps the inherited address; later
    // callers get this bus.
    if (!m_address.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

void releaseSecretServiceConnection()
{
    // Takes a reference of its own before libsecret lets go, so the pointer stays valid for the
    // steps below.
    GDBusConnection *connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    secret_service_disconnect();
    if (!connection)
        return;
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // The service's proxies let go of the connection from the main context; once the
    // last of them has, the next session connection is a new one, to whatever bus the
    // environment names then.
    gpointer alive = connection;
    // Must precede the unref, which may drop the last reference; GLib sets the pointer to null
    // when the object goes.
    g_object_add_weak_pointer(G_OBJECT(connection), &alive);
    g_object_unref(connection);
    QElapsedTimer waited;
    waited.start();
    while (alive && waited.elapsed() < 10000) {
        // Does not block when nothing is pending, so the deadline is still checked.
        if (!g_main_context_iteration(nullptr, FALSE))
            QThread::msleep(1);
    }
    // After a timeout the object outlives this function, and its later end would write to a local
    // variable that no longer exists.
    if (alive)
        g_object_remove_weak_pointer(G_OBJECT(alive), &alive);
}

QString testProcessPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/support/scryline_test_process");
}

ProcessResult runTestProcess(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(testProcessPath(), arguments);
    // The defaults, exit code -1 and crashed, are what the caller gets when the helper does not
    // start or is killed after 60 seconds.
    ProcessResult result;
    if (!process.waitForStarted())
        return result;
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    // Meaningful only when crashed is false.
    result.exitCode = process.exitCode();
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace scryline::test
