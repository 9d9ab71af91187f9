/*
 * Looks up facts about the computer afresh on every call, with nothing cached: two hostname1
 * properties over the system bus, the host name from Qt, and small files under the paths given to
 * the constructor. The D-Bus getters share one blocking helper that turns every failure into an
 * absent value, so a caller cannot tell a missing service from an unset property.
 */
#include "platform/LinuxSystemFacts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSysInfo>

namespace scryline {

namespace {

// hostnamed is started on demand; a slow or absent one must not hold the caller long.
constexpr int hostnameTimeoutMs = 2000;

std::optional<QString> hostnameProperty(const QString &property)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.hostname1"),
        QStringLiteral("/org/freedesktop/hostname1"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << property;
    const QDBusMessage reply = bus.call(call, QDBus::Block, hostnameTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get wraps its result in a variant, so the text sits one level inside the first
    // argument.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    // An unset property comes back as empty text, which is reported as absent so that callers have
    // one case to handle.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

LinuxSystemFacts::LinuxSystemFacts(QString powerSupplyRoot, QStringList osReleasePaths)
    : m_powerSupplyRoot(std::move(powerSupplyRoot)), m_osReleasePaths(std::move(osReleasePaths))
{
}

std::optional<QString> LinuxSystemFacts::prettyHostname() const
{
    return hostnameProperty(QStringLiteral("PrettyHostname"));
}

QString LinuxSystemFacts::hostName() const
{
    return QSysInfo::machineHostName();
}

std::optional<QString> LinuxSystemFacts::chassis() const
{
    return hostnameProperty(QStringLiteral("Chassis"));
}

std::vector<PowerSupply> LinuxSystemFacts::powerSupplies() const
{
    std::vector<PowerSupply> supplies;
    const QDir root(m_powerSupplyRoot);
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = root.filePath(entry);
        // A file that cannot be read leaves its field empty and the supply stays in the list: a
        // type file holding "Battery" and a newline, with no scope file beside it, gives
        // {"Battery", ""}.
        supplies.push_back({readTrimmed(folder + QStringLiteral("/type")), readTrimmed(folder + QStringLiteral("/scope"))});
    }
    return supplies;
}

std::optional<QByteArray> LinuxSystemFacts::osRelease() const
{
    // The first path that opens wins, even if its file is empty; later paths are fallbacks and are
    // not merged in.
    for (const QString &path : m_osReleasePaths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

} // namespace scryline
