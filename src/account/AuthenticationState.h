#pragma once

#include "account/AuthenticationRecords.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace scryline {

// Where the account session stands.
class AuthenticationState {
public:
    enum class Case {
        restoreFailed,  // payload: the message to show
        authorizing,    // payload: the provider whose web sign-in is under way
        signedIn,       // payload: the user
        deviceTakeover, // payload: the offered takeover
        failed,         // payload: the message to show
        restoring,
        signedOut,
        signingOut,
        refreshing,
    };

    static AuthenticationState restoreFailed(QString message);
    static AuthenticationState authorizing(AuthProvider provider);
    static AuthenticationState signedIn(UserSummary user);
    static AuthenticationState deviceTakeover(DeviceTakeoverContext context);
    static AuthenticationState failed(QString message);
    static AuthenticationState restoring() { return AuthenticationState(Case::restoring, {}); }
    static AuthenticationState signedOut() { return AuthenticationState(Case::signedOut, {}); }
    static AuthenticationState signingOut() { return AuthenticationState(Case::signingOut, {}); }
    static AuthenticationState refreshing() { return AuthenticationState(Case::refreshing, {}); }

    Case kind() const { return m_case; }

    // The user of `signedIn`; absent in every other case, `refreshing` included.
    std::optional<UserSummary> user() const;
    bool isSignedIn() const { return m_case == Case::signedIn; }
    // The offer of `deviceTakeover`; absent otherwise.
    std::optional<DeviceTakeoverContext> takeoverContext() const;
    // The message of `restoreFailed` or `failed`; absent otherwise.
    std::optional<QString> failureMessage() const;
    // The provider of `authorizing`; absent otherwise.
    std::optional<AuthProvider> authorizingProvider() const;

    bool operator==(const AuthenticationState &) const = default;

private:
    using Payload = std::variant<std::monostate, QString, AuthProvider, UserSummary, DeviceTakeoverContext>;
    AuthenticationState(Case kind, Payload payload) : m_case(kind), m_payload(std::move(payload)) {}

    Case m_case;
    Payload m_payload;
};

// Loading state of the list of devices registered to the account.
enum class DeviceListState { idle, loading, loaded, unavailable };

// The login providers the service offers.
class ProviderAvailability {
public:
    enum class Case { available, loading, unavailable };

    static ProviderAvailability available(std::vector<AuthProvider> providers);
    static ProviderAvailability loading() { return ProviderAvailability(Case::loading, {}); }
    static ProviderAvailability unavailable() { return ProviderAvailability(Case::unavailable, {}); }

    Case kind() const { return m_case; }
    // The list of `available`; empty for the other cases.
    const std::vector<AuthProvider> &providers() const { return m_providers; }

    bool operator==(const ProviderAvailability &) const = default;

private:
    ProviderAvailability(Case kind, std::vector<AuthProvider> providers)
        : m_case(kind), m_providers(std::move(providers))
    {
    }

    Case m_case;
    std::vector<AuthProvider> m_providers;
};

// The status of the handle field while it is edited, checked and saved, with the
// texts it shows and announces.
class ProfileFieldState {
public:
    enum class Case {
        idle,
        editing,
        invalidFormat,
        reserved,
        checking,
        available,
        taken,
        saving,
        saved,
        reverted,   // payload: the handle the field went back to
        conflicted, // payload: the handle that was being saved
        failed,     // payload: the message of the failed save
    };

    static ProfileFieldState idle() { return ProfileFieldState(Case::idle); }
    static ProfileFieldState editing() { return ProfileFieldState(Case::editing); }
    static ProfileFieldState invalidFormat() { return ProfileFieldState(Case::invalidFormat); }
    static ProfileFieldState reserved() { return ProfileFieldState(Case::reserved); }
    static ProfileFieldState checking() { return ProfileFieldState(Case::checking); }
    static ProfileFieldState available() { return ProfileFieldState(Case::available); }
    static ProfileFieldState taken() { return ProfileFieldState(Case::taken); }
    static ProfileFieldState saving() { return ProfileFieldState(Case::saving); }
    static ProfileFieldState saved() { return ProfileFieldState(Case::saved); }
    static ProfileFieldState reverted(QString handle) { return ProfileFieldState(Case::reverted, std::move(handle)); }
    static ProfileFieldState conflicted(QString handle) { return ProfileFieldState(Case::conflicted, std::move(handle)); }
    static ProfileFieldState failed(QString message) { return ProfileFieldState(Case::failed, std::move(message)); }

    Case kind() const { return m_case; }

    // A short word for the state: the field's accessible value.
    QString spokenValue() const;
    // The status text shown with the field; absent for `idle` and `editing`.
    std::optional<QString> message() const;
    // Announced to assistive technologies on entering the state: the message, except
    // for `idle`, `editing`, `checking` and `saving`.
    std::optional<QString> announcement() const;
    // On entering the state the field gets the account's current handle back.
    bool restoresDraft() const;
    // The field is shown as an error.
    bool isError() const;

    bool operator==(const ProfileFieldState &) const = default;

private:
    explicit ProfileFieldState(Case kind, QString payload = {}) : m_case(kind), m_payload(std::move(payload)) {}

    Case m_case;
    QString m_payload;
};

} // namespace scryline
