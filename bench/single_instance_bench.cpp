#include "platform/SingleInstanceService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>

#include <ctime>
#include <thread>

// What a flood of org.freedesktop.Application calls from another program on the bus
// costs the running instance's main thread: the main thread's CPU time from the
// first call until the last one is answered and everything taken has been handed on
// (mainThreadMs), and the wall time of the whole flood. Runs on a session bus of its
// own: dbus-run-session -- bench_single_instance_bench.
//
// Arguments: calls, URIs per Open call (0: Activate calls).

using namespace scryline;

namespace {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QDBusMessage applicationCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstanceService::busName),
        QString::fromLatin1(SingleInstanceService::objectPath), QStringLiteral("org.freedesktop.Application"), method);
}

void BM_ApplicationCallFlood(benchmark::State &state)
{
    const int calls = int(state.range(0));
    const int urisPerCall = int(state.range(1));
    SingleInstanceService service;
    if (service.startOrForward({}) != SingleInstanceService::Launch::primary) {
        state.SkipWithError("no session bus, or the name is taken");
        return;
    }
    int requests = 0;
    QObject::connect(&service, &SingleInstanceService::activateRequested, [&] { ++requests; });
    QObject::connect(&service, &SingleInstanceService::openRequested, [&](const QStringList &) { ++requests; });
    QStringList uris;
    for (int i = 0; i < urisPerCall; ++i)
        uris.append(QStringLiteral("com.vellmar.scryline.oauth://callback?code=%1&state=abcdefabcdef").arg(i));

    double mainMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        std::thread sender([&] {
            QDBusConnection other =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood"));
            for (int i = 0; i < calls; ++i) {
                QDBusMessage message = applicationCall(urisPerCall ? QStringLiteral("Open") : QStringLiteral("Activate"));
                if (urisPerCall)
                    message << uris;
                message << QVariantMap();
                other.send(message);
            }
            // Answered once every call before it has been.
            QDBusMessage last = applicationCall(QStringLiteral("Activate"));
            last << QVariantMap();
            other.call(last, QDBus::Block, 600000);
            QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        const double start = threadCpuSeconds();
        loop.exec();
        // What the last call brought is handed on within one request interval.
        QTimer::singleShot(2 * SingleInstanceService::requestInterval, &loop, [&loop] { loop.quit(); });
        loop.exec();
        mainMs += (threadCpuSeconds() - start) * 1000;
        sender.join();
    }
    state.counters["mainThreadMs"] = benchmark::Counter(mainMs / double(state.iterations()));
    state.counters["requestsHandedOn"] = benchmark::Counter(double(requests) / double(state.iterations()));
}
BENCHMARK(BM_ApplicationCallFlood)
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({5, 200000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
