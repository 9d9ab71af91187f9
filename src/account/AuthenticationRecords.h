#pragma once

#include "base/EnumRaw.h"
#include "base/StrictJson.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

// The account's value records as the account service sends them and as the rest of
// the program holds them. Every record decodes strictly: a required member that is
// missing, null or of another JSON type throws JsonDecodeError for the record and
// for anything that contains it; an optional member is absent when missing or null
// and is left out when encoded; unknown members are ignored. Points in time are
// RFC 3339 texts, with or without a fraction of a second.

namespace scryline {

enum class AuthProvider { google, facebook, github };

// The kind of a device. Unknown texts from the service decode as `unknown`.
enum class DeviceKind { laptop, desktop, phone, tablet, unknown };

// The purpose of a sign-in.
enum class AuthIntent { signIn, link, deleteReauth };

} // namespace scryline

SCRYLINE_ENUM_RAW_VALUES(scryline::AuthProvider, {scryline::AuthProvider::google, "google"},
                         {scryline::AuthProvider::facebook, "facebook"}, {scryline::AuthProvider::github, "github"})
SCRYLINE_ENUM_RAW_VALUES(scryline::DeviceKind, {scryline::DeviceKind::laptop, "laptop"},
                         {scryline::DeviceKind::desktop, "desktop"}, {scryline::DeviceKind::phone, "phone"},
                         {scryline::DeviceKind::tablet, "tablet"}, {scryline::DeviceKind::unknown, "unknown"})
SCRYLINE_ENUM_RAW_VALUES(scryline::AuthIntent, {scryline::AuthIntent::signIn, "sign_in"},
                         {scryline::AuthIntent::link, "link"}, {scryline::AuthIntent::deleteReauth, "delete_reauth"})

namespace scryline {

// The provider's display name: "Google", "Facebook", "GitHub".
QString title(AuthProvider provider);

// A single JSON string: the kind with that text, or `unknown` for any other text.
// A value that is not a string throws JsonDecodeError.
DeviceKind deviceKindFromJson(const QJsonValue &value, const QString &path = {});

// The signed-in user.
struct UserSummary {
    QString displayName;
    std::optional<QString> verifiedEmail;
    std::vector<AuthProvider> linkedProviders; // in the order received
    QString handle;

    static UserSummary fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const UserSummary &) const = default;
};

// One device registered to the account.
struct LinkedDevice {
    QString deviceID;
    QString name;
    DeviceKind kind;
    std::optional<QString> osVersion;
    bool isCurrent; // the entry that stands for this computer
    std::optional<QDateTime> lastSeenAt;
    QDateTime registeredAt;

    QString id() const { return deviceID; }

    static LinkedDevice fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const LinkedDevice &) const = default;
};

struct LinkedDeviceList {
    std::vector<LinkedDevice> devices;

    static LinkedDeviceList fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const LinkedDeviceList &) const = default;
};

// The computer that holds the account when a takeover is demanded.
struct TakeoverDevice {
    QString name;
    DeviceKind kind;
    std::optional<QString> osVersion;
    std::optional<QDateTime> lastSeenAt;

    static TakeoverDevice fromJson(const QJsonValue &value, const QString &path = {});
    bool operator==(const TakeoverDevice &) const = default;
};

// The service's answer to a sign-in completion while another computer holds the account.
struct DeviceTakeoverRequired {
    QString status;
    QString takeoverTicket;
    QDateTime expiresAt;
    TakeoverDevice currentDevice;

    static DeviceTakeoverRequired fromJson(const QJsonValue &value, const QString &path = {});
    bool operator==(const DeviceTakeoverRequired &) const = default;
};

// An offered takeover as held in memory; never encoded or decoded.
struct DeviceTakeoverContext {
    QString ticket;
    QDateTime expiresAt;
    AuthProvider provider;
    TakeoverDevice currentDevice;

    bool operator==(const DeviceTakeoverContext &) const = default;
};

// The service's answer on one handle.
struct HandleAvailabilityResult {
    QString handle;
    bool available;
    std::optional<QString> reason;

    // Exactly reason "reserved" (case-sensitive); reads neither `available` nor `handle`.
    bool isReserved() const { return reason == QStringLiteral("reserved"); }

    static HandleAvailabilityResult fromJson(const QJsonValue &value, const QString &path = {});
    bool operator==(const HandleAvailabilityResult &) const = default;
};

// The token set of a session. Held in memory only: the access token is never stored.
struct AuthCredentials {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    QDateTime accessExpiresAt;
    QDateTime refreshExpiresAt;
    UserSummary user;

    // The same tokens, type and expiry times with another user.
    AuthCredentials withUser(UserSummary newUser) const;

    static AuthCredentials fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const AuthCredentials &) const = default;
};

// The part of a session that survives a restart, kept by the credential store.
struct StoredSession {
    QString refreshToken;
    QDateTime refreshExpiresAt;
    // A token refresh that was started and whose result has not been stored yet.
    std::optional<QUuid> pendingRefreshOperationID;

    // The identifier must be the 36-character UUID text (any letter case).
    static StoredSession fromJson(const QJsonValue &value, const QString &path = {});
    // The expiry in whole seconds (UTC), the identifier in upper case.
    QJsonObject toJson() const;
    bool operator==(const StoredSession &) const = default;
};

// The sign-in transaction opened by the service.
struct AuthTransaction {
    QString transactionID;
    QUrl authorizationURL; // non-empty and accepted by QUrl's strict parser
    QDateTime expiresAt;

    static AuthTransaction fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const AuthTransaction &) const = default;
};

// The proof of a fresh sign-in that account deletion needs.
struct DeleteReauthentication {
    QString reauthProof;
    QDateTime expiresAt;

    static DeleteReauthentication fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const DeleteReauthentication &) const = default;
};

// The outcome of completing a sign-in: a session, a deletion proof, or a takeover
// offer. Equal when the same alternative holds equal payloads.
using AuthCompletion = std::variant<AuthCredentials, DeleteReauthentication, DeviceTakeoverRequired>;

} // namespace scryline
