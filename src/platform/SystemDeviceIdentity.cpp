#include "platform/SystemDeviceIdentity.h"

#include "account/AuthenticationError.h"
#include "platform/LinuxSystemFacts.h"
#include "platform/SecretServiceItem.h"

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
// every call, as a Secret Service can come and go with the session. Once either
// store holds an identifier this computer keeps it, and the other store gets a copy:
// a session without a Secret Service then finds the identifier the keyring holds,
// and a keyring that appears later takes the one the file holds, so the service
// never sees this computer under two names. When the two differ (written before
// they were kept in step), the keyring's wins. Copies are made as they can be; a
// store that cannot take one is tried again on the next call.
class SessionIdentifierStore final : public DeviceIdentifierStore {
public:
    std::optional<QString> load() override
    {
        if (!SecretServiceItem::serviceExists())
            return m_file.load();
        // A keyring that exists but cannot be read fails the call: falling back to
        // the file could change the identifier.
        if (std::optional<QString> kept = m_secretService.load()) {
            if (fileIdentifier() != kept)
                copy(m_file, *kept);
            return kept;
        }
        std::optional<QString> earlier = m_file.load();
        if (earlier)
            copy(m_secretService, *earlier);
        return earlier;
    }

    void save(const QString &identifier) override
    {
        if (!SecretServiceItem::serviceExists()) {
            m_file.save(identifier);
            return;
        }
        m_secretService.save(identifier);
        copy(m_file, identifier);
    }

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

    // The file's identifier; an unreadable file counts as none, as the keyring's
    // copy replaces it.
    std::optional<QString> fileIdentifier()
    {
        try {
            return m_file.load();
        } catch (const AuthenticationError &) {
            return std::nullopt;
        }
    }

    static void copy(DeviceIdentifierStore &store, const QString &identifier)
    {
        try {
            store.save(identifier);
        } catch (const AuthenticationError &) {
        }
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
