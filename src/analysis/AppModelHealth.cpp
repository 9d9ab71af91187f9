#include "analysis/AppModel.h"

#include "base/Log.h"
#include "base/LogText.h"
#include "model/ScrylineError.h"
#include "model/ServiceRecords.h"
#include "service/AnalysisClient.h"

#include <QTimer>

#include <coroutine>
#include <vector>

namespace scryline {

namespace {
const QString contactingStatus = QStringLiteral("Contacting the Scryline analysis service…");
const QString unreachableStatus = QStringLiteral("Can’t reach the local service. Start the service, then try again.");
const QString notReadyStatus = QStringLiteral("The service responded but is not ready. Try again shortly.");
const QString leetCodeUnavailableStatus =
    QStringLiteral("Connected, but LeetCode memory is unavailable. Restart the service.");
} // namespace

// A running health check. Callers that must report on its outcome (the service test
// behind diagnostics) wait for it instead of reading the value from before it.
struct AppModel::ServiceCheck {
    std::vector<std::coroutine_handle<>> waiters;
    bool finished = false;

    void finish()
    {
        finished = true;
        std::vector<std::coroutine_handle<>> resuming;
        resuming.swap(waiters);
        for (const std::coroutine_handle<> waiter : resuming)
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<ServiceCheck> check;
        bool await_ready() const noexcept { return check->finished; }
        void await_suspend(std::coroutine_handle<> waiter) { check->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
};

QCoro::Task<void> AppModel::refreshServiceStatus()
{
    // A UI-test host whose start-up fixed the service state keeps it.
    if (m_hostMode.isUITesting() && (m_hostMode.hasSwitch(QStringLiteral("--ui-testing-needs-service")) || m_serviceReady))
        co_return;
    if (m_serviceChecking)
        co_return;

    // Tested and set with no suspension in between: one check at a time.
    const std::shared_ptr<ServiceCheck> check = std::make_shared<ServiceCheck>();
    m_serviceCheck = check;
    setServiceChecking(true);
    setServiceStatus(contactingStatus);
    logDefault(ScrylineLog::network(), QStringLiteral("Starting service health check"));

    QPointer<AppModel> self(this);
    const std::shared_ptr<AnalysisServing> service = m_analysisService;
    const CancelToken lifetime = m_lifetime;
    std::optional<HealthResponse> answer;
    try {
        QCoro::Task<HealthResponse> request = service->health(lifetime);
        answer = co_await std::move(request);
    } catch (...) {
        // Every failure reads the same to the user; the error itself is not logged.
    }

    // The model's destructor cancels `lifetime`, and the request ends inside it.
    if (self && !lifetime.isCancelled()) {
        if (answer) {
            const bool healthy = answer->status == QLatin1String("ok");
            setLeetCodeServiceReady(answer->leetCodeReady);
            if (healthy && m_settings.preset == Preset::leetCode && answer->leetCodeReady == false)
                setServiceStatus(leetCodeUnavailableStatus);
            else if (!healthy)
                setServiceStatus(notReadyStatus);
            else
                setServiceStatus(QStringLiteral("Connected to Scryline API ") + answer->version + QLatin1Char('.'));
            setServiceReady(healthy);
            logDefault(ScrylineLog::network(), QStringLiteral("Service health check completed; healthy=%1 version=%2")
                                                   .arg(logBool(healthy), logText(answer->version)));
        } else {
            setServiceStatus(unreachableStatus);
            setServiceReady(false);
            logError(ScrylineLog::network(), QStringLiteral("Service health check failed"));
        }
        setServiceChecking(false);
        if (m_serviceCheck == check)
            m_serviceCheck.reset();
    }
    // Waiters resume last, when the outcome is published (they find the model gone
    // when it went meanwhile).
    check->finish();
}

QCoro::Task<bool> AppModel::testService()
{
    QPointer<AppModel> self(this);
    const CancelToken lifetime = m_lifetime;
    if (m_serviceChecking && m_serviceCheck) {
        // Report on the running check, not on the value from before it.
        ServiceCheck::Awaiter running{m_serviceCheck};
        co_await running;
    } else {
        QCoro::Task<void> checking = refreshServiceStatus();
        co_await std::move(checking);
    }
    co_return self && !lifetime.isCancelled() && self->m_serviceReady;
}

void AppModel::runDiagnostics()
{
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Diagnostics requested"));
    if (!hasScreenRecording()) {
        showError(ScrylineError::screenRecordingDenied(), std::nullopt);
        return;
    }
    QCoro::Task<void> diagnosing = diagnose();
    Q_UNUSED(diagnosing);
}

QCoro::Task<void> AppModel::diagnose()
{
    QPointer<AppModel> self(this);
    const CancelToken lifetime = m_lifetime;
    QCoro::Task<bool> testing = testService();
    const bool ready = co_await std::move(testing);
    if (!self || lifetime.isCancelled())
        co_return;
    if (!ready) {
        showError(ScrylineError::serviceUnavailable(), std::nullopt);
        co_return;
    }
    const std::optional<DisplayID> display = m_displays->displayUnderPointer();
    if (!display) {
        showError(ScrylineError::displayUnavailable(), std::nullopt);
        co_return;
    }
    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Diagnostics passed"));
    showDiagnosticsPassed(*display);
}

} // namespace scryline
