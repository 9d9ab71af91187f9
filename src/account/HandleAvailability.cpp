/*
 * Decides locally, where it can, whether a typed handle is free, leaving a service request for the
 * cases a filter cannot settle. A payload goes through fromPayload, which checks and decodes it
 * into a snapshot; adopt keeps the result in the checker, and verdict consults it after the format
 * and reserved-word rules. A single clear bit proves a handle absent, while a missing snapshot or
 * a full set of matching bits leads to needsServerCheck.
 */
#include "account/HandleAvailability.h"

#include "account/HandleFormat.h"
#include "service/EphemeralHttpSession.h"

#include <QCryptographicHash>

#include <algorithm>

namespace scryline {

bool HandleFilterSnapshot::isHeaderSafeVersion(QStringView version)
{
    // Between the quotes of an entity tag: ASCII without a quotation mark.
    return EphemeralHttpSession::isSafeHeaderValue(version)
        && std::all_of(version.begin(), version.end(), [](QChar c) { return c.unicode() < 0x80 && c != u'"'; });
}

std::optional<HandleFilterSnapshot> HandleFilterSnapshot::fromPayload(const HandleFilterPayload &payload)
{
    if (!isHeaderSafeVersion(payload.version))
        return std::nullopt;
    if (payload.k <= 0 || payload.k > maximumK)
        return std::nullopt;
    // A power of two is required because indices() reduces positions with the mask m − 1. For
    // 1024, 1024 & 1023 is 0 and passes; for 1000, 1000 & 999 is 992 and is refused.
    if (payload.m <= 0 || (payload.m & (payload.m - 1)) != 0 || payload.m > maximumM)
        return std::nullopt;
    auto seed = hexData(payload.seed);
    if (!seed)
        return std::nullopt;
    auto bits = base64URLData(payload.bits);
    // The array must cover all m bits, so m = 1024 needs at least 128 bytes. Longer arrays are
    // accepted; their surplus is not read, since positions stay below m.
    if (!bits || qint64(bits->size()) * 8 < payload.m)
        return std::nullopt;
    HandleFilterSnapshot snapshot;
    snapshot.m_version = payload.version;
    snapshot.m_m = payload.m;
    snapshot.m_k = payload.k;
    snapshot.m_seed = std::move(*seed);
    snapshot.m_bits = std::move(*bits);
    return snapshot;
}

bool HandleFilterSnapshot::mayContain(const QString &handle) const
{
    const QString folded = HandleFormat::fold(HandleFormat::normalise(handle));
    // Nothing is left to look up, so the answer is the one that makes no claim of being free.
    if (folded.isEmpty())
        return true;
    for (quint64 index : indices(folded, m_seed, m_m, m_k)) {
        const quint64 byte = index / 8;
        if (byte >= quint64(m_bits.size()))
            return true;
        // Bits are numbered from the least significant end of each byte: position 13 is byte 1,
        // mask 1 << 5. The cast to quint8 keeps a byte above 0x7f from being sign-extended.
        if ((quint8(m_bits[qsizetype(byte)]) & (1u << (index % 8))) == 0)
            return false;
    }
    return true;
}

std::vector<quint64> HandleFilterSnapshot::indices(const QString &folded, const QByteArray &seed, qint64 m, qint64 k)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(seed);
    // The explicit length matters: without it the view would end at the NUL and add no byte at
    // all.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(folded.toUtf8());
    const QByteArray digest = hash.result();

    const quint64 h1 = bigEndianUInt64(digest, 0);
    // An odd step shares no factor with the power of two m, so positions do not repeat within the
    // first m steps. With h1 = 5, h2 = 3 and m = 8 they are 5, 0, 3.
    const quint64 h2 = bigEndianUInt64(digest, 8) | 1u;
    const quint64 mask = quint64(m) - 1;
    std::vector<quint64> result;
    // A negative k is clamped to zero here and in the loop; cast directly to unsigned it would
    // become an enormous count.
    result.reserve(size_t(std::max<qint64>(k, 0)));
    // Unsigned arithmetic wraps modulo 2^64, as the scheme requires.
    for (quint64 i = 0; i < quint64(std::max<qint64>(k, 0)); ++i)
        result.push_back((h1 + i * h2) & mask);
    return result;
}

quint64 HandleFilterSnapshot::bigEndianUInt64(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || bytes.size() - offset < 8)
        return 0;
    quint64 value = 0;
    // Without the quint8 cast, a negative char would set all the higher bits of the value.
    for (qsizetype i = 0; i < 8; ++i)
        value = (value << 8) | quint8(bytes[offset + i]);
    return value;
}

std::optional<QByteArray> HandleFilterSnapshot::hexData(QStringView text)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return std::nullopt;
    const auto nibble = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // The even length checked above keeps text[i + 1] in range.
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i].unicode());
        const int low = nibble(text[i + 1].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high << 4 | low));
    }
    return bytes;
}

std::optional<QByteArray> HandleFilterSnapshot::base64URLData(QStringView text)
{
    QByteArray standard;
    standard.reserve(text.size() + 2);
    for (const QChar c : text) {
        // Anything outside ASCII is outside the alphabet; checked here because
        // converting it to one byte would lose it.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        const char ascii = char(c.unicode());
        // "+" and "/" belong to standard base64, not to the URL-safe alphabet.
        if (ascii == '+' || ascii == '/')
            return std::nullopt;
        standard.append(ascii == '-' ? '+' : ascii == '_' ? '/' : ascii);
    }
    // One leftover character carries only 6 bits, too few for a byte. Two or three are padded to a
    // full group, as "QQ" becomes "QQ==" and decodes to the byte 0x41; text that came with its
    // padding is already a multiple of four.
    switch (standard.size() % 4) {
    case 1:
        return std::nullopt;
    case 2:
        standard.append("==");
        break;
    case 3:
        standard.append('=');
        break;
    default:
        break;
    }
    // The abort option is needed because Qt's default decoding skips invalid characters instead of
    // failing.
    auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

HandleAvailabilityChecker::HandleAvailabilityChecker(Duration debounce, Clock &clock)
    : m_debounce(debounce)
    , m_clock(clock)
{
}

std::optional<QString> HandleAvailabilityChecker::snapshotVersion() const
{
    if (!m_snapshot)
        return std::nullopt;
    return m_snapshot->version();
}

void HandleAvailabilityChecker::adopt(const HandleFilterOutcome &outcome)
{
    switch (outcome.kind()) {
    case HandleFilterOutcome::Case::payload:
        // The dereference relies on HandleFilterOutcome::payload() being the one factory for this
        // case, and it supplies a document.
        m_snapshot = HandleFilterSnapshot::fromPayload(*outcome.document());
        break;
    case HandleFilterOutcome::Case::unchanged:
        break;
    case HandleFilterOutcome::Case::unavailable:
        m_snapshot.reset();
        break;
    }
}

void HandleAvailabilityChecker::adopt(std::optional<HandleFilterSnapshot> snapshot)
{
    m_snapshot = std::move(snapshot);
}

HandleLocalVerdict HandleAvailabilityChecker::verdict(const QString &draft,
                                                      const std::optional<QString> &currentHandle) const
{
    const QString handle = HandleFormat::normalise(draft);
    // The user's own handle is compared before the filter is asked, as the filter could otherwise
    // send it to the service. With "Alice" held, "@Alice" is unchanged and "alice" is available.
    if (currentHandle && HandleFormat::fold(handle) == HandleFormat::fold(*currentHandle)) {
        if (handle == *currentHandle)
            return HandleLocalVerdict::unchanged;
        // A change of letter case of the user's own handle needs no check.
        return HandleFormat::isWellFormed(handle) ? HandleLocalVerdict::available : HandleLocalVerdict::invalidFormat;
    }
    if (!HandleFormat::isWellFormed(handle))
        return HandleLocalVerdict::invalidFormat;
    // Reserved words are tested before the filter, so one that the filter lacks is not reported as
    // available.
    if (HandleFormat::isReserved(handle))
        return HandleLocalVerdict::reserved;
    if (!m_snapshot || m_snapshot->mayContain(handle))
        return HandleLocalVerdict::needsServerCheck;
    return HandleLocalVerdict::available;
}

QCoro::Task<void> HandleAvailabilityChecker::waitForDebounce(CancelToken token) const
{
    // The sleep is named first: GCC 12 may destroy the token argument twice when it
    // is a temporary inside the co_await expression.
    QCoro::Task<void> sleeping = m_clock.sleep(m_debounce, std::move(token));
    co_await std::move(sleeping);
}

} // namespace scryline
