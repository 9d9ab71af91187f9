#pragma once

#include "account/AuthenticationRecords.h"
#include "account/HandleAvailabilityServing.h"
#include "base/Cancellation.h"
#include "base/Clock.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <vector>

namespace scryline {

// A validated filter; exists only in valid form and never changes.
class HandleFilterSnapshot {
public:
    // Bounds that keep a hostile or broken document from stalling the app: a verdict
    // costs k bit tests, and the bit array of m bits is held in memory.
    static constexpr qint64 maximumK = 64;
    static constexpr qint64 maximumM = qint64(32) * 1024 * 1024; // 4 MiB of bits
    // The largest document the service may send; the largest filter must fit in it,
    // its bits as base64url text (4 characters for every 3 bytes) beside the other
    // members.
    static constexpr qint64 maximumDocumentBytes = qint64(8) * 1024 * 1024;
    static_assert((maximumM / 8 + 2) / 3 * 4 + 64 * 1024 <= maximumDocumentBytes);

    // The snapshot of a document, or none when the document is not valid.
    // A version travels back to the service in a quoted request header, so only
    // printable ASCII without a double quote is accepted for it.
    static bool isHeaderSafeVersion(QStringView version);
    static std::optional<HandleFilterSnapshot> fromPayload(const HandleFilterPayload &payload);

    const QString &version() const { return m_version; }
    qint64 m() const { return m_m; }
    qint64 k() const { return m_k; }
    const QByteArray &seed() const { return m_seed; }
    const QByteArray &bits() const { return m_bits; }

    // False: the handle is certainly not in the filter (free). True: it may be.
    bool mayContain(const QString &handle) const;

    // The k bit positions of a folded handle: SHA-256 over seed, one zero byte and
    // the handle's UTF-8; h1 and h2 (made odd) are the digest's first two big-endian
    // 64-bit words; position i is (h1 + i·h2) mod 2^64, masked by m − 1.
    static std::vector<quint64> indices(const QString &folded, const QByteArray &seed, qint64 m, qint64 k);
    // The eight bytes from `offset`, most significant first; 0 when the offset is
    // negative or fewer than eight bytes remain.
    static quint64 bigEndianUInt64(const QByteArray &bytes, qsizetype offset);
    // Pairs of hexadecimal digits (either case); none for empty or odd-length text or
    // a pair that is not hexadecimal.
    static std::optional<QByteArray> hexData(QStringView text);
    // Base64url, padding optional; none for a character outside the alphabet (white
    // space included) or a length that no base64 text has.
    static std::optional<QByteArray> base64URLData(QStringView text);

    bool operator==(const HandleFilterSnapshot &) const = default;

private:
    HandleFilterSnapshot() = default;

    QString m_version;
    qint64 m_m = 0;
    qint64 m_k = 0;
    QByteArray m_seed;
    QByteArray m_bits;
};

// The local answer on a draft handle.
enum class HandleLocalVerdict { unchanged, invalidFormat, reserved, available, needsServerCheck };

// Holds the current handle filter and the pause before a draft is checked at the
// service. Main thread only.
class HandleAvailabilityChecker {
public:
    static constexpr Duration defaultDebounce = std::chrono::milliseconds(350);

    explicit HandleAvailabilityChecker(Duration debounce = defaultDebounce, Clock &clock = Clock::system());

    Duration debounce() const { return m_debounce; }
    std::optional<QString> snapshotVersion() const;
    bool hasSnapshot() const { return m_snapshot.has_value(); }

    // `unchanged` keeps the held snapshot, `unavailable` drops it, a document replaces
    // it with its snapshot (or drops it when the document is not valid).
    void adopt(const HandleFilterOutcome &outcome);
    // Replaces the held snapshot; none drops it.
    void adopt(std::optional<HandleFilterSnapshot> snapshot);

    // The verdict on a draft given the user's current handle (none when there is none).
    HandleLocalVerdict verdict(const QString &draft, const std::optional<QString> &currentHandle) const;

    // Sleeps for the debounce on the clock; throws CancellationError when `token` is
    // cancelled before or during the wait.
    QCoro::Task<void> waitForDebounce(CancelToken token) const;

private:
    Duration m_debounce;
    Clock &m_clock;
    std::optional<HandleFilterSnapshot> m_snapshot;
};

} // namespace scryline
