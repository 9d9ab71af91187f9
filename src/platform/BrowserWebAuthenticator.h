#pragma once

#include "account/SignInCallback.h"
#include "account/WebAuthenticating.h"
#include "base/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scryline {

class SingleInstanceService;

// The web sign-in in the user's own browser. The sign-in page is opened through a
// URL opener; at its end the service redirects to com.vellmar.scryline.oauth:…,
// the desktop starts `scryline <url>`, and that process hands the URL to this one
// over the session bus (SingleInstanceService). A callback is taken only while a
// sign-in waits, only with our scheme, a bounded length and a `transaction_id` query
// item that names the waiting sign-in's transaction (another one beside it does not
// matter here), all read as the sign-in's own check reads them; anything else is
// ignored and the sign-in keeps waiting, since any program or web page can open a
// URL of our scheme. The bus side is told which transaction waits, so that no flood
// of other callbacks pushes this one's out before it is delivered. Everything else
// about a taken callback is for that check to decide. A browser never reports a
// closed tab, so the wait ends by cancel() or after ten minutes, both with
// `cancelled`. A page that could not be opened (the opener failed to start, or
// failed within its first seconds) ends it at once with `unavailable`. Nothing here
// is logged.
class BrowserWebAuthenticator final : public QObject, public WebAuthenticating {
    Q_OBJECT
public:
    // Opens a page; false when it could not be opened at all. An opener that learns
    // only later that the page did not open (a launcher that exits with a failure)
    // calls `failed`, at any time and from the main thread.
    using UrlOpener = std::function<bool(const QUrl &page, std::function<void()> failed)>;

    // Longer callbacks are ignored, as the sign-in's own check refuses them.
    static constexpr qsizetype maximumCallbackLength = SignInCallback::maximumLength;
    static constexpr std::chrono::minutes timeout{10};
    // An opener's failure ends the wait only this soon after it was asked: a launcher
    // that fails later has handed the page on (a browser that stayed open, then
    // quit with an error), and the page may still call back.
    static constexpr std::chrono::seconds openerFailureWindow{5};

    // Opens pages with `program` and the page's address as its last argument, as a
    // process whose exit status is taken: a program that cannot be started, exits
    // with a failure or crashes has not opened the page; one that exits with success
    // or runs on (a browser that opens and stays) has. Its output is discarded. The
    // process outlives the sign-in and the application: it is never stopped here.
    static UrlOpener processOpener(QString program, QStringList arguments = {});
    // The desktop's opener: `xdg-open` on the PATH.
    static UrlOpener desktopOpener();

    explicit BrowserWebAuthenticator(SingleInstanceService &callbacks, UrlOpener openUrl = desktopOpener(),
        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~BrowserWebAuthenticator() override;

    // Opens the page and waits for its callback. A newer call supersedes a waiting
    // one, which ends with `cancelled`: the browser returns only one callback.
    QCoro::Task<QString> authenticate(QUrl authorizationURL, QString transactionID) override;
    void cancel() override;

    // Ends the waiting sign-in with `text` when it is an acceptable callback; true
    // when it did. The waiting caller resumes on a later turn of the event loop, so
    // the work that follows a sign-in never runs inside the bus call that brought
    // the callback, whose sender waits for its answer.
    bool deliverCallback(const QString &text);

private:
    struct Attempt;
    struct Waiting;

    enum class Resume { now, later };

    QCoro::Task<void> expireLater(std::shared_ptr<Attempt> attempt);
    // The opener reported that the attempt's page did not open.
    void openerFailed(const std::shared_ptr<Attempt> &attempt);
    void end(std::shared_ptr<Attempt> attempt, std::optional<QString> callback, Resume resume = Resume::now);
    static void resume(Attempt &attempt);

    QPointer<SingleInstanceService> m_callbacks;
    UrlOpener m_openUrl;
    Clock &m_clock;
    std::shared_ptr<Attempt> m_attempt;
    // Ended attempts whose callers have yet to resume; resumed at once when the
    // authenticator goes first, so that no caller waits forever.
    std::vector<std::shared_ptr<Attempt>> m_resuming;
};

} // namespace scryline
