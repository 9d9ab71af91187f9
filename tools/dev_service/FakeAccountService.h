#pragma once

#include "dev_service/FakeHttpServer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace scryline::test {

// Answers the account endpoints under /v1/auth/ and /v1/account like Scryline's
// account service would, for one development account held in memory: sign-in
// transactions with a plain sign-in page and PKCE, sessions bound to one computer at
// a time with takeover and eviction, refresh that repeats its answer for a repeated
// operation ID, linked logins, devices, the handle rules with a real Bloom filter of
// the taken handles, and deletion after a fresh sign-in. Used by tests and by the
// standalone development service (main.cpp here). Never logs a token.
class FakeAccountService {
public:
    // `origin` is where clients reach the service; the sign-in pages live there.
    explicit FakeAccountService(QUrl origin);

    // Whether the request is for one of the account endpoints.
    static bool handles(const FakeHttpServer::Request &request);
    FakeHttpServer::Response respond(const FakeHttpServer::Request &request);

    // The account as it stands, for the standalone service to keep across a restart:
    // the account and its logins, its devices and the computers' refresh sessions, the
    // refresh tokens only as their SHA-256, so the state signs nobody in. Sign-ins under
    // way and access tokens are not kept: a computer refreshes its session.
    QJsonObject saved() const;
    // Takes the account back from what saved() gave; false, with nothing changed, when
    // `state` is no such state.
    bool restore(const QJsonObject &state);

    // Handles taken by other accounts (folded); each is in the published filter.
    static const QStringList takenHandles;
    // The filter document's version while the taken handles stay the same.
    static constexpr char filterVersion[] = "dev-filter-1";

private:
    using Request = FakeHttpServer::Request;
    using Response = FakeHttpServer::Response;

    struct Transaction {
        QString provider;
        QString intent;
        QString codeChallenge;
        QString handoffCode;
        QDateTime expiresAt;
    };
    struct Session {
        QString deviceID;
        QDateTime expiresAt;
    };
    struct Device {
        QString name;
        QString kind;
        QString osVersion;
        QDateTime registeredAt;
        QDateTime lastSeenAt;
    };
    struct Ticket {
        QString provider;
        QDateTime expiresAt;
    };

    Response providers();
    Response createTransaction(const Request &request);
    Response signInPage(const Request &request);
    Response complete(const Request &request);
    Response refresh(const Request &request);
    Response revoke(const Request &request);
    Response logout(const Request &request);
    Response me(const Request &request);
    Response unlink(const Request &request, const QString &provider);
    Response deleteAccount(const Request &request);
    Response devices(const Request &request);
    Response takeover(const Request &request);
    Response updateProfile(const Request &request);
    Response handleAvailability(const Request &request);
    Response handleFilter(const Request &request);

    // The device of a valid access token, or the refusal to send.
    std::optional<QString> authorize(const Request &request, Response &refusal);
    // A new token set for `deviceID`, which then holds the account.
    Response issueSession(const QString &deviceID);
    // Records the device that `body` describes and issues it a token set.
    Response signInDevice(const QJsonObject &body);
    QJsonObject userJson() const;
    void endSessionsOf(const QString &deviceID);
    QString nextRequestID();

    QUrl m_origin;
    quint64 m_requests = 0;
    bool m_accountExists = false;
    QString m_displayName = QStringLiteral("Dev User");
    QString m_handle = QStringLiteral("dev");
    QStringList m_linkedProviders;
    std::optional<QString> m_holder; // the device that holds the account
    QHash<QString, Transaction> m_transactions;
    QHash<QString, Session> m_accessTokens;
    QHash<QString, Session> m_refreshTokens; // by the SHA-256 of the token
    QHash<QString, QByteArray> m_refreshAnswers; // by operation ID
    QHash<QString, Device> m_devices;
    QHash<QString, Ticket> m_tickets;
    QHash<QString, QDateTime> m_reauthProofs;
};

} // namespace scryline::test
