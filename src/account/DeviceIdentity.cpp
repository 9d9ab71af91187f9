#include "account/DeviceIdentity.h"

#include "base/Text.h"

#include <QStringView>

namespace scryline {

namespace {

qsizetype scalarCount(QStringView text)
{
    return text.toUcs4().size();
}

// A character is white space when its first scalar has the White_Space property,
// which QChar::isSpace matches scalar for scalar.
bool isWhiteSpaceCharacter(QStringView character)
{
    return QChar::isSpace(character.toUcs4().front());
}

bool isBlankScalar(char32_t scalar)
{
    return scalar == U'\t' || QChar::category(scalar) == QChar::Separator_Space;
}

// Control and format characters as spaces, white-space runs as one space, nothing
// at either end; the characters are formed anew after the replacement.
QString cleanWhiteSpace(const QString &text)
{
    QString replaced;
    replaced.reserve(text.size());
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            replaced.append(QLatin1Char(' '));
        else
            replaced.append(QChar::fromUcs4(scalar));
    }

    QString joined;
    bool pendingSpace = false;
    for (const QStringView character : graphemeClusters(replaced)) {
        if (isWhiteSpaceCharacter(character)) {
            pendingSpace = !joined.isEmpty();
            continue;
        }
        if (pendingSpace)
            joined.append(QLatin1Char(' '));
        pendingSpace = false;
        joined.append(character);
    }
    return joined;
}

// Whole characters from the front while their scalars total at most `limit`,
// stopping at the first that would pass it; then blanks trimmed from both ends.
QString boundedPrefix(const QString &text, qsizetype limit)
{
    QString kept;
    qsizetype total = 0;
    for (const QStringView character : graphemeClusters(text)) {
        total += scalarCount(character);
        if (total > limit)
            break;
        kept.append(character);
    }
    QList<uint> scalars = kept.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    while (begin < end && isBlankScalar(scalars[begin]))
        ++begin;
    while (end > begin && isBlankScalar(scalars[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()) + begin, end - begin);
}

QString cleanAndBound(const QString &text, qsizetype limit, const QString &fallback)
{
    const QString cleaned = cleanWhiteSpace(text);
    if (cleaned.isEmpty())
        return fallback;
    const QString bounded = boundedPrefix(cleaned, limit);
    return bounded.isEmpty() ? fallback : bounded;
}

bool isOsReleaseKey(QStringView key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || c == QLatin1Char('_')))
            return false;
    }
    return true;
}

// An os-release value as the shell would read it: double quotes with backslash
// escapes, single quotes taken literally, or a bare word with backslash escapes.
QString unquoteOsReleaseValue(QStringView raw)
{
    if (raw.size() >= 2 && raw.front() == QLatin1Char('\'') && raw.back() == QLatin1Char('\''))
        return raw.mid(1, raw.size() - 2).toString();
    if (raw.size() >= 2 && raw.front() == QLatin1Char('"') && raw.back() == QLatin1Char('"'))
        raw = raw.mid(1, raw.size() - 2);
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size())
            ++i;
        value.append(raw[i]);
    }
    return value;
}

} // namespace

bool DeviceRegistration::isComplete() const
{
    const qsizetype identifierLength = graphemeCount(identifier);
    const qsizetype nameLength = scalarCount(name);
    const qsizetype versionLength = scalarCount(osVersion);
    return identifierLength >= 16 && identifierLength <= 64 && nameLength >= 1
        && nameLength <= DeviceMetadata::maximumNameLength && kind != DeviceKind::unknown && versionLength >= 1
        && versionLength <= DeviceMetadata::maximumOsVersionLength;
}

namespace DeviceMetadata {

QString sanitizeName(const std::optional<QString> &rawName)
{
    const QString fallback = QString::fromLatin1(fallbackName);
    if (!rawName)
        return fallback;
    return cleanAndBound(*rawName, maximumNameLength, fallback);
}

DeviceKind kind(const std::optional<QString> &chassis, const std::function<bool()> &hasInternalBattery)
{
    const QString word = chassis ? chassis->trimmed() : QString();
    // The service knows this computer only as a laptop or a desktop; a tablet is
    // carried about like a laptop.
    if (word == QLatin1String("laptop") || word == QLatin1String("convertible") || word == QLatin1String("notebook")
        || word == QLatin1String("tablet"))
        return DeviceKind::laptop;
    if (word == QLatin1String("desktop"))
        return DeviceKind::desktop;
    return hasInternalBattery() ? DeviceKind::laptop : DeviceKind::desktop;
}

QString osVersion(const std::optional<QByteArray> &osRelease)
{
    QString name = QString::fromLatin1(fallbackOsName);
    QString versionID;
    if (osRelease) {
        const QString text = QString::fromUtf8(*osRelease);
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            const QStringView trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
            if (equals < 0 || !isOsReleaseKey(trimmed.left(equals)))
                continue;
            const QStringView key = trimmed.left(equals);
            const QString value = unquoteOsReleaseValue(trimmed.mid(equals + 1));
            if (key == QLatin1String("NAME") && !value.trimmed().isEmpty())
                name = value;
            else if (key == QLatin1String("VERSION_ID"))
                versionID = value;
        }
    }
    const QString combined = versionID.trimmed().isEmpty() ? name : name + QLatin1Char(' ') + versionID;
    return cleanAndBound(combined, maximumOsVersionLength, QString::fromLatin1(fallbackOsName));
}

} // namespace DeviceMetadata

} // namespace scryline
