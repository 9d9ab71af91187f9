#include "platform/SystemDeviceIdentity.h"

#include "account/AuthenticationError.h"
#include "platform/SecretServiceCredentialStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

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
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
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

[[noreturn]] void failUnavailable()
{
    throw AuthenticationError(AuthenticationError::unavailable);
}

// The Secret Service when the session has one, else the private file; chosen on
// every call, as a Secret Service can come and go with the session. An identifier
// made while the session had no Secret Service is still read from its file once a
// Secret Service appears, so that the computer keeps the identifier it registered.
class SessionIdentifierStore final : public DeviceIdentifierStore {
public:
    std::optional<QString> load() override
    {
        if (!SecretServiceItem::serviceExists())
            return m_file.load();
        if (std::optional<QString> stored = m_secretService.load())
            return stored;
        return m_file.load();
    }
    void save(const QString &identifier) override { current().save(identifier); }

private:
    class SecretServiceStore final : public DeviceIdentifierStore {
    public:
        std::optional<QString> load() override
        {
            const std::optional<QByteArray> bytes = m_item.load();
            if (!bytes)
                return std::nullopt;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder(*bytes);
            if (decoder.hasError() || text.isEmpty())
                failUnavailable();
            return text;
        }
        void save(const QString &identifier) override { m_item.save(identifier.toUtf8()); }

    private:
        SecretServiceItem m_item{QString::fromLatin1(SystemDeviceIdentity::service),
            QString::fromLatin1(SystemDeviceIdentity::account), QStringLiteral("Scryline device identifier")};
    };

    DeviceIdentifierStore &current()
    {
        if (SecretServiceItem::serviceExists())
            return m_secretService;
        return m_file;
    }

    SecretServiceStore m_secretService;
    FileDeviceIdentifierStore m_file;
};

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
        supplies.push_back({readTrimmed(folder + QStringLiteral("/type")), readTrimmed(folder + QStringLiteral("/scope"))});
    }
    return supplies;
}

std::optional<QByteArray> LinuxSystemFacts::osRelease() const
{
    for (const QString &path : m_osReleasePaths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

QString FileDeviceIdentifierStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/scryline/device-identifier");
}

FileDeviceIdentifierStore::FileDeviceIdentifierStore(QString path) : m_path(std::move(path)) {}

std::optional<QString> FileDeviceIdentifierStore::load()
{
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        failUnavailable();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failUnavailable();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError() || text.isEmpty())
        failUnavailable();
    return text;
}

void FileDeviceIdentifierStore::save(const QString &identifier)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        failUnavailable();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        failUnavailable();
    const QByteArray bytes = identifier.toUtf8();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size()
        || !file.commit())
        failUnavailable();
}

SystemDeviceIdentity::SystemDeviceIdentity()
    : SystemDeviceIdentity(std::make_shared<LinuxSystemFacts>(), std::make_shared<SessionIdentifierStore>())
{
}

SystemDeviceIdentity::SystemDeviceIdentity(std::shared_ptr<const SystemFacts> facts,
    std::shared_ptr<DeviceIdentifierStore> store)
    : m_facts(std::move(facts)), m_store(std::move(store))
{
}

DeviceRegistration SystemDeviceIdentity::registration()
{
    QString id = identifier();
    const QString name = DeviceMetadata::sanitizeName(computerName());
    const DeviceKind kind = DeviceMetadata::kind(m_facts->chassis(),
        [this] { return DeviceMetadata::hasInternalBattery(m_facts->powerSupplies()); });
    const QString osVersion = DeviceMetadata::osVersion(m_facts->osRelease());
    return DeviceRegistration{std::move(id), name, kind, osVersion};
}

QString SystemDeviceIdentity::identifier()
{
    if (std::optional<QString> stored = m_store->load())
        return *stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_store->save(created);
    return created;
}

QString SystemDeviceIdentity::computerName() const
{
    // The pretty name is kept as the user wrote it; sanitizeName cleans it.
    if (std::optional<QString> pretty = m_facts->prettyHostname(); pretty && !pretty->trimmed().isEmpty())
        return *pretty;
    return m_facts->hostName();
}

} // namespace scryline
