// One analysis exchange against the fake peer on loopback: wall time per exchange and
// heap allocations made outside the peer's thread (the client, Qt's network stack and
// the request/response records), so that changes to the client can be compared.

#include "dev_service/FakeHttpServer.h"
#include "service/AnalysisClient.h"
#include "support/Async.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<quint64> allocationCount{0};
thread_local bool onPeerThread = false;

void countAllocation()
{
    if (!onPeerThread)
        allocationCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Every heap allocation of the process goes through these, Qt's containers included.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void __libc_free(void *pointer);

void *malloc(size_t size) noexcept
{
    countAllocation();
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) noexcept
{
    countAllocation();
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, size_t size) noexcept
{
    countAllocation();
    return __libc_realloc(pointer, size);
}

void free(void *pointer) noexcept
{
    __libc_free(pointer);
}
}

namespace {

using scryline::test::FakeHttpServer;

// The peer runs on its own thread so that its work is neither timed as the client's
// event loop work nor counted as client allocations.
class PeerThread {
public:
    PeerThread()
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_anchor, [this] {
            onPeerThread = true;
            m_server = std::make_unique<FakeHttpServer>();
            m_server->listen();
            m_server->setHandler([](const FakeHttpServer::Request &) {
                return FakeHttpServer::Response::json(200,
                    R"({"request_id":"bench","result":"B","result_kind":"choice","question_title":null})");
            });
            m_baseURL = m_server->baseURL();
        }, Qt::BlockingQueuedConnection);
    }

    ~PeerThread()
    {
        QMetaObject::invokeMethod(&m_anchor, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QUrl baseURL() const { return m_baseURL; }

private:
    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<FakeHttpServer> m_server;
    QUrl m_baseURL;
};

PeerThread *peer = nullptr;

// A payload with a JPEG of range(0) kB (none, or a typical upload), 3000 characters of
// text and the timings.
void BM_AnalyzeExchange(benchmark::State &state)
{
    scryline::AnalysisClientConfiguration configuration;
    configuration.baseURL = peer->baseURL();
    configuration.clientVersion = QStringLiteral("bench");
    scryline::AnalysisClient client(configuration);
    const scryline::AnalysisPayload payload{
        .jpeg = QByteArray(qsizetype(state.range(0)) * 1024, '\x5a'),
        .screenText = QString(3000, u'x'),
        .timings = scryline::AnalysisTimings{.captureMS = 40, .ocrMS = 200, .encodeMS = 20, .clientMS = 270,
            .imagePixelWidth = 1024, .imagePixelHeight = 640, .ocrFallback = false},
    };
    scryline::AppSettings settings;
    settings.preset = scryline::Preset::mcq;
    const QString token = QStringLiteral("bench-token");

    // Warm the connection so that every measured exchange reuses it.
    scryline::test::runTask(client.analyze(payload, settings, token));
    const quint64 allocationsBefore = allocationCount.load();
    for (auto _ : state) {
        auto response = scryline::test::runTask(client.analyze(payload, settings, token));
        benchmark::DoNotOptimize(response);
    }
    state.counters["allocations"] = benchmark::Counter(double(allocationCount.load() - allocationsBefore),
        benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnalyzeExchange)->Arg(0)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug lines would time the terminal, not the client.
    QLoggingCategory::setFilterRules(QStringLiteral("com.vellmar.Scryline.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PeerThread peerThread;
    peer = &peerThread;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
