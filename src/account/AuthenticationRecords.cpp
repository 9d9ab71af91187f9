/*
 * Converts the account records between JSON and plain value types. Each fromJson wraps its value
 * in a JsonReader together with a path, and passes a longer path to nested records, so that a
 * decoding error can name the field that caused it. Records are built by position from braced
 * lists, so the order of the reads must match the order of the struct's fields. Expiry times are
 * only read here; comparing them with the clock is left to callers such as the coordinator.
 */
#include "account/AuthenticationRecords.h"

#include "base/Rfc3339.h"

#include <QJsonArray>

namespace scryline {

namespace {

// Reading and writing share these keys, so the two directions cannot drift apart in spelling. A
// static initialiser in another source file should not call the converters, as these strings may
// not be constructed yet.
const QString kDisplayName = QStringLiteral("display_name");
const QString kVerifiedEmail = QStringLiteral("verified_email");
const QString kLinkedProviders = QStringLiteral("linked_providers");
const QString kHandle = QStringLiteral("handle");
const QString kDeviceID = QStringLiteral("device_id");
const QString kName = QStringLiteral("name");
const QString kKind = QStringLiteral("kind");
const QString kOsVersion = QStringLiteral("os_version");
const QString kIsCurrent = QStringLiteral("is_current");
const QString kLastSeenAt = QStringLiteral("last_seen_at");
const QString kRegisteredAt = QStringLiteral("registered_at");
const QString kDevices = QStringLiteral("devices");
const QString kStatus = QStringLiteral("status");
const QString kTakeoverTicket = QStringLiteral("takeover_ticket");
const QString kExpiresAt = QStringLiteral("expires_at");
const QString kCurrentDevice = QStringLiteral("current_device");
const QString kAvailable = QStringLiteral("available");
const QString kReason = QStringLiteral("reason");
const QString kAccessToken = QStringLiteral("access_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kTokenType = QStringLiteral("token_type");
const QString kAccessExpiresAt = QStringLiteral("access_expires_at");
const QString kRefreshExpiresAt = QStringLiteral("refresh_expires_at");
const QString kUser = QStringLiteral("user");
const QString kPendingRefreshOperationID = QStringLiteral("pending_refresh_operation_id");
const QString kTransactionID = QStringLiteral("transaction_id");
const QString kAuthorizationURL = QStringLiteral("authorization_url");
const QString kReauthProof = QStringLiteral("reauth_proof");

DeviceKind readKind(const JsonReader &reader)
{
    // deviceKindFromJson also rejects a missing (undefined) or null value.
    return deviceKindFromJson(reader.object().value(kKind), reader.pathOf(kKind));
}

// Keeps formatRfc3339's default handling of fractions. StoredSession::toJson bypasses this helper
// because it asks for no fraction.
QJsonValue timestampValue(const QDateTime &instant)
{
    return formatRfc3339(instant);
}

// The standard 36-character form only: QUuid::fromString also takes braces.
std::optional<QUuid> parseUuidText(const QString &text)
{
    // 32 hex digits and 4 hyphens make 36 characters; the form with braces has 38 and stops here.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The groups have 8, 4, 4, 4 and 12 digits, so the hyphens stand at index 8, 8+5=13, 18
        // and 23.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hex)
            return std::nullopt;
    }
    // QUuid::fromString answers bad text with a null QUuid, not an error, so it is the checks
    // above that turn bad text into nullopt.
    return QUuid::fromString(text);
}

} // namespace

QString title(AuthProvider provider)
{
    switch (provider) {
    case AuthProvider::google:
        return QStringLiteral("Google");
    case AuthProvider::facebook:
        return QStringLiteral("Facebook");
    case AuthProvider::github:
        return QStringLiteral("GitHub");
    }
    // Reached only by a value outside the enumerators above, which gets a null string.
    return {};
}

// A string that names no known kind becomes DeviceKind::unknown, so a new kind of device does not
// make the whole record unreadable. Providers are treated more strictly in UserSummary::fromJson.
DeviceKind deviceKindFromJson(const QJsonValue &value, const QString &path)
{
    return enumFromRaw<DeviceKind>(jsonString(value, path)).value_or(DeviceKind::unknown);
}

UserSummary UserSummary::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    return UserSummary{
        reader.string(kDisplayName),
        reader.optionalString(kVerifiedEmail),
        reader.list<AuthProvider>(kLinkedProviders,
                                  [](const QJsonValue &element, const QString &elementPath) {
                                      const QString raw = jsonString(element, elementPath);
                                      // One unknown provider rejects the whole summary, and with
                                      // it any AuthCredentials that contains it, rather than
                                      // dropping the entry and showing a shorter list of logins.
                                      if (auto provider = enumFromRaw<AuthProvider>(raw))
                                          return *provider;
                                      throw JsonDecodeError(elementPath, QStringLiteral("unknown enum value"));
                                  }),
        reader.string(kHandle),
    };
}

QJsonObject UserSummary::toJson() const
{
    // Raw enum strings in the order of linkedProviders, the form that enumFromRaw takes when the
    // summary is read back.
    QJsonArray providers;
    for (AuthProvider provider : linkedProviders)
        providers.append(rawValue(provider));
    return JsonWriter()
        .set(kDisplayName, displayName)
        .setOptional(kVerifiedEmail, verifiedEmail)
        .set(kLinkedProviders, QJsonValue(providers))
        .set(kHandle, handle)
        .object();
}

LinkedDevice LinkedDevice::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    // The elements of a braced list are evaluated from left to right, so the first bad field is
    // the one reported. deviceID and name are both text: swapping their reads would still compile
    // and mix them up.
    return LinkedDevice{
        reader.string(kDeviceID),
        reader.string(kName),
        readKind(reader),
        reader.optionalString(kOsVersion),
        reader.boolean(kIsCurrent),
        optionalJsonTimestamp(reader, kLastSeenAt),
        jsonTimestamp(reader, kRegisteredAt),
    };
}

QJsonObject LinkedDevice::toJson() const
{
    JsonWriter writer;
    writer.set(kDeviceID, deviceID).set(kName, name).set(kKind, kind).setOptional(kOsVersion, osVersion);
    writer.set(kIsCurrent, isCurrent);
    // The key is left out when the time is not known, which is why the chain of calls is broken up
    // here.
    if (lastSeenAt)
        writer.set(kLastSeenAt, timestampValue(*lastSeenAt));
    writer.set(kRegisteredAt, timestampValue(registeredAt));
    return writer.object();
}

LinkedDeviceList LinkedDeviceList::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    // The list sits under a key of an object, not in a bare array. LinkedDevice::fromJson serves
    // as the element reader, as its signature of value and path fits.
    return LinkedDeviceList{reader.list<LinkedDevice>(kDevices, &LinkedDevice::fromJson)};
}

QJsonObject LinkedDeviceList::toJson() const
{
    QJsonArray list;
    for (const LinkedDevice &device : devices)
        list.append(device.toJson());
    return JsonWriter().set(kDevices, QJsonValue(list)).object();
}

// Reads a smaller set of keys than LinkedDevice: no device ID, current flag or registration time,
// so a record without those is still complete here.
TakeoverDevice TakeoverDevice::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    return TakeoverDevice{
        reader.string(kName),
        readKind(reader),
        reader.optionalString(kOsVersion),
        optionalJsonTimestamp(reader, kLastSeenAt),
    };
}

DeviceTakeoverRequired DeviceTakeoverRequired::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    // The status text is stored without being compared with anything. If current_device is
    // missing, value() hands on an undefined value, with the path of that key.
    return DeviceTakeoverRequired{
        reader.string(kStatus),
        reader.string(kTakeoverTicket),
        jsonTimestamp(reader, kExpiresAt),
        TakeoverDevice::fromJson(reader.object().value(kCurrentDevice), reader.pathOf(kCurrentDevice)),
    };
}

HandleAvailabilityResult HandleAvailabilityResult::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    return HandleAvailabilityResult{
        reader.string(kHandle),
        reader.boolean(kAvailable),
        reader.optionalString(kReason),
    };
}

// Replaces only the user: tokens and expiry times carry over, and the object it is called on stays
// unchanged.
AuthCredentials AuthCredentials::withUser(UserSummary newUser) const
{
    AuthCredentials copy = *this;
    copy.user = std::move(newUser);
    return copy;
}

AuthCredentials AuthCredentials::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    return AuthCredentials{
        reader.string(kAccessToken),
        reader.string(kRefreshToken),
        reader.string(kTokenType),
        jsonTimestamp(reader, kAccessExpiresAt),
        jsonTimestamp(reader, kRefreshExpiresAt),
        UserSummary::fromJson(reader.object().value(kUser), reader.pathOf(kUser)),
    };
}

// The result includes the access token, which sign-in keeps in memory only. The record meant for
// storage is StoredSession.
QJsonObject AuthCredentials::toJson() const
{
    return JsonWriter()
        .set(kAccessToken, accessToken)
        .set(kRefreshToken, refreshToken)
        .set(kTokenType, tokenType)
        .set(kAccessExpiresAt, timestampValue(accessExpiresAt))
        .set(kRefreshExpiresAt, timestampValue(refreshExpiresAt))
        .set(kUser, QJsonValue(user.toJson()))
        .object();
}

StoredSession StoredSession::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    std::optional<QUuid> operationID;
    // A missing ID means that no refresh is pending. Text that is present but malformed is
    // reported as an error, so that it is not mistaken for that state.
    if (auto text = reader.optionalString(kPendingRefreshOperationID)) {
        operationID = parseUuidText(*text);
        if (!operationID)
            reader.fail(kPendingRefreshOperationID, QStringLiteral("expected a UUID"));
    }
    return StoredSession{
        reader.string(kRefreshToken),
        jsonTimestamp(reader, kRefreshExpiresAt),
        operationID,
    };
}

QJsonObject StoredSession::toJson() const
{
    JsonWriter writer;
    // Dropping the fraction means an expiry read back can differ from the one in memory by part of
    // a second.
    writer.set(kRefreshToken, refreshToken)
        .set(kRefreshExpiresAt, QJsonValue(formatRfc3339(refreshExpiresAt, Rfc3339Fraction::never)));
    // WithoutBraces gives the 36 characters that parseUuidText demands; upper case passes its hex
    // check as well.
    if (pendingRefreshOperationID)
        writer.set(kPendingRefreshOperationID, pendingRefreshOperationID->toString(QUuid::WithoutBraces).toUpper());
    return writer.object();
}

AuthTransaction AuthTransaction::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    const QString text = reader.string(kAuthorizationURL);
    // The default tolerant mode would repair faulty text, such as a stray percent sign. Strict
    // mode leaves the URL invalid instead, and the check below rejects it.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        reader.fail(kAuthorizationURL, QStringLiteral("expected a URL"));
    return AuthTransaction{
        reader.string(kTransactionID),
        url,
        jsonTimestamp(reader, kExpiresAt),
    };
}

QJsonObject AuthTransaction::toJson() const
{
    // FullyEncoded keeps escapes as they are, so the strict parse in fromJson accepts the text
    // again. The default format could turn a%20b into "a b", and strict mode refuses the space.
    return JsonWriter()
        .set(kTransactionID, transactionID)
        .set(kAuthorizationURL, authorizationURL.toString(QUrl::FullyEncoded))
        .set(kExpiresAt, timestampValue(expiresAt))
        .object();
}

DeleteReauthentication DeleteReauthentication::fromJson(const QJsonValue &value, const QString &path)
{
    const JsonReader reader = JsonReader::fromValue(value, path);
    // An expired proof still decodes. authorize() checks the expiry when the proof arrives, and
    // retryAccountDeletion() checks it again before reuse.
    return DeleteReauthentication{reader.string(kReauthProof), jsonTimestamp(reader, kExpiresAt)};
}

QJsonObject DeleteReauthentication::toJson() const
{
    return JsonWriter().set(kReauthProof, reauthProof).set(kExpiresAt, timestampValue(expiresAt)).object();
}

} // namespace scryline
