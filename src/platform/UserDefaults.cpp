#include "platform/UserDefaults.h"

#include <QFileDevice>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace scryline {

namespace {

// The domain files are INI-shaped, one "key=value" line per entry under a
// [General] header, with keys percent-encoded and values tagged by type:
//   Scryline.native.settings.v10=@Bytes(eyJjb25maWd1cmVkIjp0cnVlfQ==)
// The format is our own rather than Qt's INI because its writer reports every
// write error: Qt's INI writer leaves errors of the final flush unchecked, so on
// a full disk it would replace the file with a truncated one and report success.
const QByteArray bytesTag = QByteArrayLiteral("@Bytes(");
const QByteArray textTag = QByteArrayLiteral("@Text(");

QByteArray encodeValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return bytesTag + value.toByteArray().toBase64() + ')';
    return textTag + value.toString().toUtf8().toBase64() + ')';
}

QVariant decodeValue(const QByteArray &text)
{
    const auto payload = [&](const QByteArray &tag) {
        return QByteArray::fromBase64(text.mid(tag.size(), text.size() - tag.size() - 1));
    };
    if (text.startsWith(bytesTag) && text.endsWith(')'))
        return payload(bytesTag);
    if (text.startsWith(textTag) && text.endsWith(')'))
        return QString::fromUtf8(payload(textTag));
    // Anything written by hand reads as text, never as data.
    return QString::fromUtf8(text);
}

bool readDomain(QIODevice &device, QSettings::SettingsMap &map)
{
    for (const QByteArray &rawLine : device.readAll().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype separator = line.indexOf('=');
        if (line.startsWith('[') || line.startsWith(';') || line.startsWith('#') || separator <= 0)
            continue;
        map.insert(QUrl::fromPercentEncoding(line.left(separator).trimmed()), decodeValue(line.mid(separator + 1).trimmed()));
    }
    return true;
}

bool writeDomain(QIODevice &device, const QSettings::SettingsMap &map)
{
    QByteArray text = QByteArrayLiteral("[General]\n");
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        text += QUrl::toPercentEncoding(it.key()) + '=' + encodeValue(it.value()) + '\n';
    if (device.write(text) != text.size())
        return false;
    // Flushing here surfaces a full disk before the file is replaced.
    auto *file = qobject_cast<QFileDevice *>(&device);
    return !file || file->flush();
}

QSettings::Format domainFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("conf"), readDomain, writeDomain);
    return format;
}

QString configFile(const QString &domain)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + domain
        + QStringLiteral(".conf");
}

bool isSafeDomainName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'_' || c == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

UserDefaults UserDefaults::standard()
{
    return UserDefaults(configFile(QStringLiteral("com.vellmar.Scryline")));
}

UserDefaults UserDefaults::suite(const QString &name)
{
    // The name becomes part of a path: keep it to one plain file name.
    if (!isSafeDomainName(name))
        throw std::invalid_argument("unsuitable defaults suite name");
    return UserDefaults(configFile(name));
}

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath)) {}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QSettings settings(m_filePath, domainFormat());
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

bool UserDefaults::contains(const QString &key) const
{
    return QSettings(m_filePath, domainFormat()).contains(key);
}

QStringList UserDefaults::keys() const
{
    return QSettings(m_filePath, domainFormat()).allKeys();
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QSettings settings(m_filePath, domainFormat());
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool UserDefaults::remove(const QString &key)
{
    QSettings settings(m_filePath, domainFormat());
    settings.remove(key);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace scryline
