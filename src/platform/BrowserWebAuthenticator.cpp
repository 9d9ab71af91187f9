#include "platform/BrowserWebAuthenticator.h"

#include "account/AuthenticationError.h"
#include "account/SignInCallback.h"
#include "platform/SingleInstanceService.h"

#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <coroutine>

namespace scryline {

// One sign-in: its transaction, its waiting caller and how it ended (a callback, or
// `failure`).
struct BrowserWebAuthenticator::Attempt {
    QString transactionID;
    Clock::Instant openedAt{};
    std::coroutine_handle<> waiter;
    bool ended = false;
    std::optional<QString> callback; // the text as delivered
    AuthenticationError::Case failure = AuthenticationError::cancelled; // without a callback
    CancelToken timer;
};

struct BrowserWebAuthenticator::Waiting {
    std::shared_ptr<Attempt> attempt;

    bool await_ready() const noexcept { return attempt->ended; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { attempt->waiter = handle; }
    void await_resume() const noexcept {}
};

BrowserWebAuthenticator::UrlOpener BrowserWebAuthenticator::processOpener(QString program, QStringList arguments)
{
    return [program = std::move(program), arguments = std::move(arguments)](const QUrl &page,
               std::function<void()> failed) {
        // Unowned: the browser it may become is the user's, and no ending of ours
        // stops it. It deletes itself when it has ended.
        auto *process = new QProcess;
        process->setProgram(program);
        process->setArguments(arguments + QStringList{page.toString(QUrl::FullyEncoded)});
        // Nobody reads what a browser writes for as long as it runs.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
            // A crash is reported again by `finished`; a start that failed only here.
            if (error != QProcess::FailedToStart)
                return;
            failed();
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::finished, process,
            [process, failed](int exitCode, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || exitCode != 0)
                    failed();
                process->deleteLater();
            });
        process->start();
        return true;
    };
}

BrowserWebAuthenticator::UrlOpener BrowserWebAuthenticator::desktopOpener()
{
    return processOpener(QStringLiteral("xdg-open"));
}

BrowserWebAuthenticator::BrowserWebAuthenticator(SingleInstanceService &callbacks, UrlOpener openUrl, Clock &clock,
    QObject *parent)
    : QObject(parent), m_callbacks(&callbacks), m_openUrl(std::move(openUrl)), m_clock(clock)
{
    connect(&callbacks, &SingleInstanceService::openRequested, this, [this](const QStringList &uris) {
        for (const QString &uri : uris) {
            if (deliverCallback(uri))
                return;
        }
    });
}

BrowserWebAuthenticator::~BrowserWebAuthenticator()
{
    // No caller may wait forever on an authenticator that is gone.
    if (m_attempt)
        end(m_attempt, std::nullopt);
    for (const std::shared_ptr<Attempt> &attempt : std::exchange(m_resuming, {}))
        resume(*attempt);
}

QCoro::Task<QString> BrowserWebAuthenticator::authenticate(QUrl authorizationURL, QString transactionID)
{
    if (m_attempt)
        end(m_attempt, std::nullopt);
    // The bus keeps every callback of this transaction from the moment the browser
    // may send one.
    if (m_callbacks)
        m_callbacks->setAwaitedTransaction(transactionID);
    auto attempt = std::make_shared<Attempt>();
    attempt->transactionID = std::move(transactionID);
    attempt->openedAt = m_clock.now();
    m_attempt = attempt;

    const QPointer<BrowserWebAuthenticator> self(this);
    const std::weak_ptr<Attempt> opened = attempt;
    const bool opening = m_openUrl(authorizationURL, [self, opened] {
        if (const std::shared_ptr<Attempt> failed = opened.lock(); failed && self)
            self->openerFailed(failed);
    });
    if (!opening) {
        attempt->failure = AuthenticationError::unavailable;
        end(attempt, std::nullopt);
    }
    // The opener may have failed already, inside that call.
    if (!attempt->ended)
        expireLater(attempt);
    // Named, not a temporary: GCC 12 may destroy a temporary inside a co_await
    // expression twice, which would release the attempt early.
    Waiting waiting{attempt};
    co_await waiting;
    if (!attempt->callback)
        throw AuthenticationError(attempt->failure);
    co_return *attempt->callback;
}

void BrowserWebAuthenticator::openerFailed(const std::shared_ptr<Attempt> &attempt)
{
    if (attempt->ended || m_clock.now() - attempt->openedAt > openerFailureWindow)
        return;
    attempt->failure = AuthenticationError::unavailable;
    // Like a callback, on a later turn: the opener reports from inside its own signal.
    end(attempt, std::nullopt, Resume::later);
}

void BrowserWebAuthenticator::cancel()
{
    if (m_attempt)
        end(m_attempt, std::nullopt);
}

bool BrowserWebAuthenticator::deliverCallback(const QString &text)
{
    // Decides only whether the text is the waiting sign-in's, reading it as the
    // sign-in's check does; whether it is a good callback is that check's call alone.
    // A callback that names the waiting sign-in is its answer, however malformed
    // otherwise (a second `transaction_id` among its items): the check refuses it,
    // and the sign-in ends instead of waiting for its timeout.
    if (!m_attempt || !SignInCallback::namesTransaction(text, m_attempt->transactionID))
        return false;
    end(m_attempt, text, Resume::later);
    return true;
}

QCoro::Task<void> BrowserWebAuthenticator::expireLater(std::shared_ptr<Attempt> attempt)
{
    const QPointer<BrowserWebAuthenticator> self(this);
    try {
        QCoro::Task<void> sleeping = m_clock.sleep(timeout, attempt->timer);
        co_await std::move(sleeping);
    } catch (const CancellationError &) {
        co_return;
    }
    if (self)
        self->end(attempt, std::nullopt);
}

void BrowserWebAuthenticator::end(std::shared_ptr<Attempt> attempt, std::optional<QString> callback, Resume when)
{
    if (attempt->ended)
        return;
    attempt->ended = true;
    attempt->callback = std::move(callback);
    if (m_attempt == attempt) {
        m_attempt.reset();
        if (m_callbacks)
            m_callbacks->setAwaitedTransaction({});
    }
    attempt->timer.cancel();
    if (when == Resume::now) {
        resume(*attempt);
        return;
    }
    m_resuming.push_back(attempt);
    QMetaObject::invokeMethod(
        this,
        [this, attempt] {
            const auto found = std::find(m_resuming.begin(), m_resuming.end(), attempt);
            if (found == m_resuming.end())
                return;
            m_resuming.erase(found);
            resume(*attempt);
        },
        Qt::QueuedConnection);
}

void BrowserWebAuthenticator::resume(Attempt &attempt)
{
    if (const std::coroutine_handle<> waiter = std::exchange(attempt.waiter, {}))
        waiter.resume();
}

} // namespace scryline
