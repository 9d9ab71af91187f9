#include "platform/SystemDeviceIdentity.h"

#include "account/AuthenticationError.h"
#include "platform/LinuxSystemFacts.h"
#include "platform/SecretServiceCredentialStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUuid>

namespace scryline {

namespace {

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
