#include "analysis/AppModel.h"
#include "base/Log.h"
#include "support/AnalysisRunFakes.h"
#include "support/AppModelFakes.h"
#include "support/FakeNotesService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLoggingCategory>

#include <chrono>

// The analysis run's own cost: from a trigger to the moment the request is handed to
// the analysis service, with capture, text recognition, encoding and the service
// answering at once. What remains is the run itself: the gates, the token, the hops
// through the event loop, the stage bookkeeping, the input choice and the log lines.
// The second argument shows the working overlay as well (offscreen widgets).

using namespace scryline;

namespace {

// The analysis service that notes when the run handed it the request.
class TimedService final : public AnalysisServing {
public:
    std::chrono::steady_clock::time_point called;
    int requests = 0;

    QCoro::Task<HealthResponse> health(CancelToken = {}) override
    {
        co_return HealthResponse{QStringLiteral("ok"), QStringLiteral("1.0"), {}};
    }
    QCoro::Task<AnalyzeResponse> analyze(AnalysisPayload, AppSettings, QString, CancelToken = {}) override
    {
        called = std::chrono::steady_clock::now();
        ++requests;
        co_return AnalyzeResponse{QStringLiteral("req"), QStringLiteral("B"), ResultKind::choice, {}, {}};
    }
};

void BM_TriggerToRequest(benchmark::State &state)
{
    test::AppModelFakes fakes;
    auto service = std::make_shared<TimedService>();
    auto extractor = std::make_shared<test::ScriptedExtractor>(fakes.clock);
    ScreenText text;
    text.text = QString(200, QLatin1Char('a'));
    text.textSignals = ScreenTextSignals{200, 0.9, 0.3, 0.1};
    extractor->outcome = text;

    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    settings.preset = Preset::mcq;
    settings.analysisMode = state.range(0) == 0 ? AnalysisMode::hyperPrivate : AnalysisMode::hyperAccurate;
    settings.showProcessingOverlay = state.range(1) != 0;
    // Copy only: the result overlay is not part of the way to the request.
    settings.deliveryMode = DeliveryMode::clipboard;
    fakes.store->stored = settings;

    AppModel::Services services = fakes.services();
    services.analysisService = service;
    services.captureService = std::make_shared<test::ScriptedCapture>(fakes.clock);
    services.textExtractor = extractor;
    services.imageReducer = std::make_shared<test::ScriptedEncoder>(fakes.clock);
    services.notificationService = std::make_shared<test::ScriptedNotifications>(fakes.clock);
    services.notesService = std::make_shared<test::FakeNotesService>(fakes.clock);
    AppModel model(services, AppHostMode::unitTesting());

    for (auto _ : state) {
        const int before = service->requests;
        const auto start = std::chrono::steady_clock::now();
        model.analyze(7);
        while (service->requests == before)
            QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(service->called - start).count());
        // Let the outcome finish outside the measured span.
        while (model.state() != AnalysisState::idle)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TriggerToRequest)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"accurate", "workingOverlay"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QLoggingCategory::setFilterRules(QStringLiteral("com.vellmar.Scryline.*=false\nqt.qpa.*=false"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
