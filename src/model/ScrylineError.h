#pragma once

#include <QString>

#include <exception>
#include <string>

namespace scryline {

// A settings change that is refused (hot-key parsing, settings validation, trigger
// configuration). The panes show message() as a caption.
class SettingsValidationError : public std::exception {
public:
    enum class Kind { invalidHotKey, missingCustomPrompt };

    explicit SettingsValidationError(Kind kind);
    static SettingsValidationError invalidHotKey() { return SettingsValidationError(Kind::invalidHotKey); }
    static SettingsValidationError missingCustomPrompt() { return SettingsValidationError(Kind::missingCustomPrompt); }

    Kind kind() const { return m_kind; }
    // The user-facing text.
    QString message() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const SettingsValidationError &other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    std::string m_what;
};

// The errors of the capture-and-analyse road, each with the text the error overlay
// shows. Only `server` carries a text (the service's own message).
class ScrylineError : public std::exception {
public:
    enum class Kind {
        server,
        serviceUnavailable,
        invalidResponse,
        authenticationRequired,
        screenRecordingDenied,
        displayUnavailable,
        captureFailed,
        leetCodeTextUnavailable,
        leetCodeMemoryUnavailable,
        deviceEvicted,
    };

    // Every kind but `server`; use server(text) for that one.
    explicit ScrylineError(Kind kind);

    static ScrylineError server(const QString &text);
    static ScrylineError serviceUnavailable() { return ScrylineError(Kind::serviceUnavailable); }
    static ScrylineError invalidResponse() { return ScrylineError(Kind::invalidResponse); }
    static ScrylineError authenticationRequired() { return ScrylineError(Kind::authenticationRequired); }
    static ScrylineError screenRecordingDenied() { return ScrylineError(Kind::screenRecordingDenied); }
    static ScrylineError displayUnavailable() { return ScrylineError(Kind::displayUnavailable); }
    static ScrylineError captureFailed() { return ScrylineError(Kind::captureFailed); }
    static ScrylineError leetCodeTextUnavailable() { return ScrylineError(Kind::leetCodeTextUnavailable); }
    static ScrylineError leetCodeMemoryUnavailable() { return ScrylineError(Kind::leetCodeMemoryUnavailable); }
    static ScrylineError deviceEvicted() { return ScrylineError(Kind::deviceEvicted); }

    Kind kind() const { return m_kind; }
    // The service's text as it was given (empty for every other kind).
    QString serverText() const { return m_serverText; }
    // The user-facing text; for `server` the carried text, sanitised.
    QString message() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    // Same kind and, for `server`, exactly the same carried text.
    bool operator==(const ScrylineError &other) const
    {
        return m_kind == other.m_kind && m_serverText == other.m_serverText;
    }

    // Makes any text safe to show: redacts secret API keys and bearer credentials,
    // then keeps the first 300 user-perceived characters. Idempotent.
    static QString sanitize(const QString &text);

private:
    ScrylineError(Kind kind, QString serverText);

    Kind m_kind;
    QString m_serverText;
    std::string m_what;
};

} // namespace scryline
