/*
 * Tests how a handle draft is judged locally and when it goes to the server. A downloaded filter
 * payload is decoded from JSON, validated into a snapshot and adopted by a checker, which judges a
 * draft at once; a draft it cannot settle waits for a pause in typing and then goes to the
 * service. The filter can rule a handle out for certain, but a hit only means that it may be
 * taken. Time comes from a manual clock, so waits end when a test advances it, and the timeline
 * tests count on exact milliseconds.
 */
#include "account/HandleAvailability.h"
#include "account/HandleFormat.h"

#include "support/Async.h"
#include "support/FakeHandleAvailabilityService.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace scryline;
using namespace std::chrono_literals;
using test::FakeHandleAvailabilityService;
using test::ManualClock;

namespace {

// A 256-bit filter holding "alice", "river_9" and "taken-one" (k = 4), built by
// handle_filter_vectors.py in this folder with an independent implementation.
const char *const kSeed = "5eed00ff";
// Unpadded base64url of 32 bytes, that is 256 bits, matching the m in fixture(). A change of the
// seed or of the stored handles means building this text anew, as the bit positions depend on
// both.
const char *const kBits = "AIAAAAAAAAAAAAJAAAEAgAAAYBIIBAAAAAAQAAAAAAA";

// The version comes last so that it can have a default, although it is the first field of the
// struct. Nothing is checked here, which lets the tests build invalid documents too.
HandleFilterPayload payload(qint64 m, qint64 k, QString seed, QString bits, QString version = QStringLiteral("v1"))
{
    return HandleFilterPayload{std::move(version), m, k, QStringLiteral("sha256"), std::move(seed), std::move(bits)};
}

HandleFilterPayload fixture()
{
    return payload(256, 4, QString::fromLatin1(kSeed), QString::fromLatin1(kBits));
}

// For documents that pass validation, since the result is dereferenced. The check is an EXPECT
// because the fatal ASSERT macros only compile in functions that return void.
HandleFilterSnapshot snapshot(const HandleFilterPayload &document)
{
    auto made = HandleFilterSnapshot::fromPayload(document);
    EXPECT_TRUE(made.has_value());
    return *made;
}

// `bytes` bytes of one value, as base64url without padding.
QString filledBits(qsizetype bytes, char value)
{
    return QString::fromLatin1(
        QByteArray(bytes, value).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Takes ints so that values above 0x7f can be listed without a narrowing error where char is
// signed, and appends them one by one so that a zero byte stays part of the data.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

} // namespace

TEST(HandleFilterPayload, DecodesStrictly)
{
    // The unknown member extra must be ignored. Decoding looks at presence and type: bits holds
    // just 3 bytes, far short of 256 bits, and still decodes, because sizes are judged later by
    // fromPayload().
    const QJsonObject complete = parseJsonObject(
        R"({"version":"v7","m":256,"k":4,"hash":"sha256","seed":"5eed00ff","bits":"AAAA","extra":true})");
    EXPECT_EQ(HandleFilterPayload::fromJson(complete),
              payload(256, 4, QStringLiteral("5eed00ff"), QStringLiteral("AAAA"), QStringLiteral("v7")));
    // Each required key is tried three ways, each time on a fresh copy: removed, null and of the
    // wrong type.
    for (const char *key : {"version", "m", "k", "hash", "seed", "bits"}) {
        QJsonObject missing = complete;
        missing.remove(QString::fromLatin1(key));
        EXPECT_THROW(HandleFilterPayload::fromJson(missing), JsonDecodeError) << key;
        QJsonObject null = complete;
        null.insert(QString::fromLatin1(key), QJsonValue::Null);
        EXPECT_THROW(HandleFilterPayload::fromJson(null), JsonDecodeError) << key;
        QJsonObject wrong = complete;
        // The wrong type depends on the right one: text fields receive the number 7 and numeric
        // fields the text 7, so a decoder that converts between the two fails here.
        const bool isText = complete.value(QString::fromLatin1(key)).isString();
        wrong.insert(QString::fromLatin1(key), isText ? QJsonValue(7) : QJsonValue(QStringLiteral("7")));
        EXPECT_THROW(HandleFilterPayload::fromJson(wrong), JsonDecodeError) << key;
    }
    // A numeric field takes whole numbers only: 256.5 must not be truncated to 256, nor true read
    // as 1.
    for (const QJsonValue &m : {QJsonValue(QStringLiteral("256")), QJsonValue(256.5), QJsonValue(true)}) {
        QJsonObject wrong = complete;
        wrong.insert(QStringLiteral("m"), m);
        EXPECT_THROW(HandleFilterPayload::fromJson(wrong), JsonDecodeError);
    }
    QJsonObject wrongSeed = complete;
    wrongSeed.insert(QStringLiteral("seed"), 5);
    EXPECT_THROW(HandleFilterPayload::fromJson(wrongSeed), JsonDecodeError);
}

TEST(HandleFilterSnapshot, Validation)
{
    const QString seed = QString::fromLatin1(kSeed);
    const QString bits = QString::fromLatin1(kBits);
    // Rows near a limit are built so that one rule decides. The 1000 bits come with exactly 125
    // bytes, so only the power-of-two rule can refuse them, and twice maximumM likewise comes with
    // enough bytes. k runs from 1 to 64. The bytes must cover m: 512 bits need 64 bytes and get
    // 32, whereas 9 bytes for 64 bits are fine. A version may contain spaces, semicolons and
    // equals signs, but a double quote, a line break or a non-ASCII letter voids the document.
    const struct {
        const char *what;
        HandleFilterPayload document;
        bool valid;
    } cases[] = {
        {"fixture", fixture(), true},
        {"k 0", payload(256, 0, seed, bits), false},
        {"k negative", payload(256, -1, seed, bits), false},
        {"k 64", payload(256, 64, seed, bits), true},
        {"k 65", payload(256, 65, seed, bits), false},
        {"m 0", payload(0, 4, seed, bits), false},
        {"m negative", payload(-256, 4, seed, bits), false},
        {"m not a power of two", payload(1000, 4, seed, filledBits(125, 0)), false},
        {"m 1, k 1, one byte", payload(1, 1, seed, QStringLiteral("AA")), true},
        {"seed empty", payload(256, 4, QString(), bits), false},
        {"seed of odd length", payload(256, 4, QStringLiteral("5eed0"), bits), false},
        {"seed not hexadecimal", payload(256, 4, QStringLiteral("zz"), bits), false},
        {"seed in upper case", payload(256, 4, QStringLiteral("5EED00FF"), bits), true},
        {"bits length 1 mod 4", payload(8, 1, seed, QStringLiteral("AAAAA")), false},
        {"bits outside the alphabet", payload(8, 1, seed, QStringLiteral("AA+A")), false},
        {"bits with white space", payload(8, 1, seed, QStringLiteral("AA A")), false},
        {"bits with standard padding", payload(8, 1, seed, QStringLiteral("AA==")), true},
        {"bits with - and _", payload(16, 1, seed, QStringLiteral("-_8")), true},
        {"too few bytes", payload(512, 4, seed, bits), false},
        {"m exactly 8 x bytes", payload(64, 2, seed, filledBits(8, 0)), true},
        {"extra bytes", payload(64, 2, seed, filledBits(9, 0)), true},
        {"m at the size bound", payload(HandleFilterSnapshot::maximumM, 2, seed,
                                        filledBits(HandleFilterSnapshot::maximumM / 8, 0)), true},
        {"version with a double quote", payload(256, 4, seed, bits, QStringLiteral("v\"1")), false},
        {"version with CR LF", payload(256, 4, seed, bits, QStringLiteral("v1\r\nX-Injected: 1")), false},
        {"version with a non-ASCII letter", payload(256, 4, seed, bits, QStringLiteral("v\u00e91")), false},
        {"version with spaces and punctuation", payload(256, 4, seed, bits, QStringLiteral("2026-12-01 v1;a=b")), true},
        {"m above the size bound", payload(HandleFilterSnapshot::maximumM * 2, 2, seed,
                                           filledBits(HandleFilterSnapshot::maximumM / 4, 0)), false},
    };
    // A refused document shows as an empty optional, unlike the JSON step before it, which throws.
    for (const auto &c : cases)
        EXPECT_EQ(HandleFilterSnapshot::fromPayload(c.document).has_value(), c.valid) << c.what;

    const HandleFilterSnapshot made = snapshot(fixture());
    EXPECT_EQ(made.version(), QStringLiteral("v1"));
    EXPECT_EQ(made.m(), 256);
    EXPECT_EQ(made.k(), 4);
    EXPECT_EQ(made.seed(), bytes({0x5e, 0xed, 0x00, 0xff}));
    EXPECT_EQ(made.bits().size(), 32);
}

TEST(HandleFilterSnapshot, TextDecoders)
{
    // Digits come in pairs and in either case, with no prefix or space. Empty text is refused
    // here, while the base64url decoder below turns it into empty data.
    const struct {
        const char *text;
        std::optional<QByteArray> hex;
    } hexCases[] = {
        {"00ff7A", bytes({0x00, 0xff, 0x7a})},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0x", std::nullopt},
        {"g0", std::nullopt},
        {" 0", std::nullopt},
    };
    for (const auto &c : hexCases)
        EXPECT_EQ(HandleFilterSnapshot::hexData(QString::fromLatin1(c.text)), c.hex) << c.text;
    // Unicode counts these as decimal digits, so a test by QChar::isDigit() would let them in;
    // only the ASCII ones are valid.
    EXPECT_EQ(HandleFilterSnapshot::hexData(u"\uff10\uff10"), std::nullopt); // full-width digits

    // Four characters carry three bytes. A remainder of three gives two more bytes, as -_8 has 18
    // bits with two to spare, and a remainder of two gives one. A remainder of one has 6 bits,
    // less than a byte, so A and AQIDB fail, and padding does not rescue A. Correct padding is
    // optional, but the + and / of standard base64 are refused.
    const struct {
        const char *text;
        std::optional<QByteArray> data;
    } base64Cases[] = {
        {"", QByteArray()},
        {"-_8", bytes({0xfb, 0xff})},
        {"-_8=", bytes({0xfb, 0xff})},
        {"AQID", bytes({1, 2, 3})},
        {"AQ", bytes({1})},
        {"A", std::nullopt},
        {"AQIDB", std::nullopt},
        {"+_8", std::nullopt},
        {"/_8", std::nullopt},
        {"AQ I", std::nullopt},
        {"AQ\nI", std::nullopt},
        {"A===", std::nullopt},
    };
    for (const auto &c : base64Cases)
        EXPECT_EQ(HandleFilterSnapshot::base64URLData(QString::fromLatin1(c.text)), c.data) << c.text;
    EXPECT_EQ(HandleFilterSnapshot::base64URLData(u"AQ\u00e9I"), std::nullopt);
    // U+0149 has the low byte 0x49, the code of I. Narrowing each character to a byte before
    // checking the alphabet would turn this text into the valid AQII.
    EXPECT_EQ(HandleFilterSnapshot::base64URLData(u"AQ\u0149I"), std::nullopt);

    // Offset 1 is the last that leaves eight bytes; from offset 2 only seven remain, and the
    // result is 0 instead of a read past the end. The closing 0xff shows that bytes are widened as
    // unsigned, since sign extension would spread ones over the higher bits.
    const QByteArray nine = bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xff});
    EXPECT_EQ(HandleFilterSnapshot::bigEndianUInt64(nine, 0), 0x0102030405060708ULL);
    EXPECT_EQ(HandleFilterSnapshot::bigEndianUInt64(nine, 1), 0x02030405060708ffULL);
    EXPECT_EQ(HandleFilterSnapshot::bigEndianUInt64(nine, 2), 0u);
    EXPECT_EQ(HandleFilterSnapshot::bigEndianUInt64(nine, -1), 0u);
    EXPECT_EQ(HandleFilterSnapshot::bigEndianUInt64(QByteArray(), 0), 0u);
}

TEST(HandleFilterSnapshot, KnownAnswerIndicesAndMembership)
{
    const HandleFilterSnapshot filter = snapshot(fixture());
    // Each list is an arithmetic progression modulo 256. For alice the step is 197: 15 + 197 is
    // 212, 212 + 197 is 409 or 153 after masking, and 153 + 197 is 350 or 94. A handle counts as a
    // possible member when the bits at all its indices are set.
    const struct {
        QString handle;
        std::vector<quint64> indices;
        bool member;
    } cases[] = {
        {QStringLiteral("alice"), {15, 212, 153, 94}, true},
        {QStringLiteral("River_9"), {149, 156, 163, 170}, true},
        {QStringLiteral("TAKEN-ONE"), {150, 127, 104, 81}, true},
        {QStringLiteral("bob"), {132, 155, 178, 201}, false},
        {QStringLiteral("zed.z"), {137, 164, 191, 218}, false},
        {QStringLiteral("\u00e9cole"), {192, 59, 182, 49}, false},
    };
    for (const auto &c : cases) {
        // The known answers are for the folded handle, so indices() is given folded text, while
        // mayContain() takes the handle as typed and folds it itself.
        const QString folded = HandleFormat::fold(c.handle);
        EXPECT_EQ(HandleFilterSnapshot::indices(folded, filter.seed(), 256, 4), c.indices) << c.handle.toStdString();
        EXPECT_EQ(filter.mayContain(c.handle), c.member) << c.handle.toStdString();
    }
    // The empty handle hashes like any other, but is never reported free.
    EXPECT_EQ(HandleFilterSnapshot::indices(QString(), filter.seed(), 256, 4), (std::vector<quint64>{84, 17, 206, 139}));
    // None of these four positions is set by the three stored handles, so the bits alone would say
    // free; the true comes from a separate rule for the empty handle.
    EXPECT_TRUE(filter.mayContain(QString()));

    // A wide mask shows the 64-bit wrapping arithmetic.
    EXPECT_EQ(HandleFilterSnapshot::indices(QStringLiteral("alice"), filter.seed(), qint64(1) << 62, 8),
              (std::vector<quint64>{4380420625609111055ULL, 4129323463512047572ULL, 3878226301414984089ULL,
                                    3627129139317920606ULL, 3376031977220857123ULL, 3124934815123793640ULL,
                                    2873837653026730157ULL, 2622740490929666674ULL}));
    // Here the values rise by a constant 23694820298749719. Those of alice above fall by a
    // constant, which is how a large step looks once the sum is masked to 62 bits; the low eight
    // bits of her first four are still 15, 212, 153 and 94, as in the 256-bit filter.
    EXPECT_EQ(HandleFilterSnapshot::indices(QStringLiteral("x"), filter.seed(), qint64(1) << 62, 8),
              (std::vector<quint64>{3383719430769144653ULL, 3407414251067894372ULL, 3431109071366644091ULL,
                                    3454803891665393810ULL, 3478498711964143529ULL, 3502193532262893248ULL,
                                    3525888352561642967ULL, 3549583172860392686ULL}));
}

TEST(HandleFilterSnapshot, MembershipNormalisesAndFoldsFirst)
{
    const HandleFilterSnapshot filter = snapshot(fixture());
    for (const char *input : {"ALICE", "  @@Alice\n", "@alice"})
        EXPECT_TRUE(filter.mayContain(QString::fromLatin1(input))) << input;
    // Nothing is left of these after normalising, so they fall under the rule for the empty handle
    // and count as possibly taken.
    for (const char *input : {"@", "   ", "\n@"})
        EXPECT_TRUE(filter.mayContain(QString::fromLatin1(input))) << input;
    EXPECT_FALSE(filter.mayContain(QStringLiteral(" @BOB ")));

    // With no bit set a handle cannot be a member, and with all bits set it always might be. Both
    // hold whatever the indices are, so they test the bit lookup apart from the hash.
    const HandleFilterSnapshot empty = snapshot(payload(256, 4, QString::fromLatin1(kSeed), filledBits(32, 0)));
    const HandleFilterSnapshot full = snapshot(payload(256, 4, QString::fromLatin1(kSeed), filledBits(32, char(0xff))));
    for (const char *handle : {"alice", "bob", "zed.z", "someone-else"}) {
        EXPECT_FALSE(empty.mayContain(QString::fromLatin1(handle))) << handle;
        EXPECT_TRUE(full.mayContain(QString::fromLatin1(handle))) << handle;
    }
}

TEST(HandleAvailabilityChecker, Verdicts)
{
    using V = HandleLocalVerdict;
    const auto filter = HandleFilterSnapshot::fromPayload(fixture());
    const auto allSet = HandleFilterSnapshot::fromPayload(payload(256, 4, QString::fromLatin1(kSeed), filledBits(32, char(0xff))));
    const std::optional<QString> none;
    // The rows fix the order of the rules. The current handle itself, once normalised, is
    // unchanged even if it is a reserved word. A bad format comes before the reserved list, and
    // before the rule that the current handle in another case is available, which in turn holds
    // even with a full filter. Reserved words are caught without a filter. The filter can answer
    // available but not taken: a hit, like a missing filter, leads to a server check.
    const struct {
        const char *what;
        std::optional<HandleFilterSnapshot> snapshot;
        const char *draft;
        std::optional<QString> current;
        V expected;
    } cases[] = {
        {"no current, no filter", std::nullopt, "newname", none, V::needsServerCheck},
        {"same as current", filter, "admin", QStringLiteral("admin"), V::unchanged},
        {"same as current after normalising", filter, " @@alice ", QStringLiteral("alice"), V::unchanged},
        {"current in other case", filter, "Alice", QStringLiteral("alice"), V::available},
        {"current in other case, filter full", allSet, "ADA", QStringLiteral("ada"), V::available},
        {"current in other case, ill formed", std::nullopt, "\u00c9T\u00c9", QStringLiteral("\u00e9t\u00e9"),
         V::invalidFormat},
        {"ill formed before reserved", filter, "admin!", none, V::invalidFormat},
        {"too short", filter, "a", QStringLiteral("ada"), V::invalidFormat},
        {"too long", filter, "abcdefghijabcdefghijabcdefghijabcdefghij", none, V::invalidFormat},
        {"space after @", filter, "@ river", none, V::invalidFormat},
        {"reserved, no filter", std::nullopt, "Support", none, V::reserved},
        {"reserved, empty filter", filter, "staff", QStringLiteral("ada"), V::reserved},
        {"filter may contain", filter, "River_9", QStringLiteral("ada"), V::needsServerCheck},
        {"filter rules out", filter, "bob", QStringLiteral("ada"), V::available},
        {"no filter", std::nullopt, "bob", QStringLiteral("ada"), V::needsServerCheck},
        {"filter full", allSet, "bob", QStringLiteral("ada"), V::needsServerCheck},
    };
    ManualClock clock;
    for (const auto &c : cases) {
        // A fresh checker for each row keeps an earlier filter out of the rows that expect none.
        // The clock stands still throughout, because a verdict needs no waiting.
        HandleAvailabilityChecker checker(HandleAvailabilityChecker::defaultDebounce, clock);
        checker.adopt(c.snapshot);
        // Read as UTF-8 for the sake of the accented draft; fromLatin1() would turn each accented
        // letter into two characters.
        EXPECT_EQ(checker.verdict(QString::fromUtf8(c.draft), c.current), c.expected) << c.what;
    }
}

TEST(HandleAvailabilityChecker, AdoptingOutcomes)
{
    ManualClock clock;
    HandleAvailabilityChecker checker(HandleAvailabilityChecker::defaultDebounce, clock);
    EXPECT_FALSE(checker.hasSnapshot());
    EXPECT_EQ(checker.snapshotVersion(), std::nullopt);

    // Unchanged means keep what is held, and with nothing held that is still nothing.
    checker.adopt(HandleFilterOutcome::unchanged());
    EXPECT_FALSE(checker.hasSnapshot());

    checker.adopt(HandleFilterOutcome::payload(fixture()));
    EXPECT_EQ(checker.snapshotVersion(), QStringLiteral("v1"));
    checker.adopt(HandleFilterOutcome::unchanged());
    EXPECT_EQ(checker.snapshotVersion(), QStringLiteral("v1"));
    EXPECT_EQ(checker.verdict(QStringLiteral("bob"), std::nullopt), HandleLocalVerdict::available);

    // Unlike unchanged, this outcome discards the filter that is held.
    checker.adopt(HandleFilterOutcome::unavailable());
    EXPECT_FALSE(checker.hasSnapshot());

    checker.adopt(HandleFilterOutcome::payload(fixture()));
    // A new document that fails validation, here through k 0, also drops the old filter instead of
    // leaving v1 in force. Verdicts then fall back to the server: bob was available under v1 and
    // now needs a check.
    checker.adopt(HandleFilterOutcome::payload(payload(256, 0, QString::fromLatin1(kSeed), QString::fromLatin1(kBits), QStringLiteral("v2"))));
    EXPECT_FALSE(checker.hasSnapshot());
    EXPECT_EQ(checker.verdict(QStringLiteral("bob"), std::nullopt), HandleLocalVerdict::needsServerCheck);

    checker.adopt(HandleFilterSnapshot::fromPayload(fixture()));
    EXPECT_TRUE(checker.hasSnapshot());
    checker.adopt(std::optional<HandleFilterSnapshot>());
    EXPECT_FALSE(checker.hasSnapshot());

    EXPECT_NE(HandleFilterOutcome::payload(fixture()), HandleFilterOutcome::unchanged());
    EXPECT_NE(HandleFilterOutcome::unchanged(), HandleFilterOutcome::unavailable());
    EXPECT_EQ(HandleFilterOutcome::payload(fixture()), HandleFilterOutcome::payload(fixture()));
}

TEST(HandleAvailabilityChecker, FilterFetchedWithTheHeldVersion)
{
    ManualClock clock;
    FakeHandleAvailabilityService service(clock);
    service.filterOutcomes = {HandleFilterOutcome::payload(fixture()), HandleFilterOutcome::unchanged()};
    HandleAvailabilityChecker checker(HandleAvailabilityChecker::defaultDebounce, clock);
    // The version sent is the one held before the reply is adopted, so the first call carries none
    // and the second carries v1.
    const auto fetch = [&] {
        checker.adopt(test::runTask(service.handleFilter(checker.snapshotVersion(), QStringLiteral("at"), CancelToken())));
    };
    fetch();
    fetch();
    ASSERT_EQ(service.filterCalls.size(), 2u);
    EXPECT_EQ(service.filterCalls[0].knownVersion, std::nullopt);
    EXPECT_EQ(service.filterCalls[1].knownVersion, QStringLiteral("v1"));
    EXPECT_EQ(checker.snapshotVersion(), QStringLiteral("v1"));
}

TEST(HandleAvailabilityChecker, WaitForDebounceRunsOnTheClockAndStopsOnCancel)
{
    ManualClock clock;
    const HandleAvailabilityChecker checker(HandleAvailabilityChecker::defaultDebounce, clock);
    EXPECT_EQ(checker.debounce(), 350ms);

    // A token cancelled beforehand makes the wait throw without leaving a sleep on the clock.
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(test::runTask(checker.waitForDebounce(cancelled)), CancellationError);
    EXPECT_EQ(clock.pendingSleeps(), 0u);

    bool finished = false;
    bool wasCancelled = false;
    // The token is taken by value, so it lives in the coroutine frame across the suspension, while
    // the flags are captured by reference for the test to read after each step.
    const auto wait = [&](CancelToken token) -> QCoro::Task<void> {
        try {
            co_await checker.waitForDebounce(token);
            finished = true;
        } catch (const CancellationError &) {
            wasCancelled = true;
        }
    };
    // A QCoro task starts running when it is created, so the sleep is already registered here and
    // ends 350 ms from now: still waiting at 349, done at 350.
    auto completes = wait(CancelToken());
    clock.advance(349ms);
    EXPECT_FALSE(finished);
    clock.advance(1ms);
    EXPECT_TRUE(finished);

    finished = false;
    // Copies of a token share their state. Cancelling this one reaches the copy in the coroutine
    // and resumes it within cancel(), so the flags can be checked right after, with no further
    // advance of the clock.
    CancelToken token;
    auto stops = wait(token);
    clock.advance(200ms);
    token.cancel();
    EXPECT_TRUE(wasCancelled);
    EXPECT_FALSE(finished);
    EXPECT_EQ(clock.pendingSleeps(), 0u);

    // Shows that the wait follows the constructor argument and not the default of 350 ms.
    const HandleAvailabilityChecker quick(100ms, clock);
    bool quickDone = false;
    // The closure is named so that it outlives the coroutine reading its captures.
    const auto quickWaiter = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> waiting = quick.waitForDebounce(CancelToken());
        co_await std::move(waiting);
        quickDone = true;
    };
    auto quickWait = quickWaiter();
    clock.advance(100ms);
    EXPECT_TRUE(quickDone);
}

namespace {

// Drives drafts the way the handle editor does: each edit cancels the check of the
// previous draft, and a draft the filter cannot decide waits out the debounce before
// it goes to the service.
class DraftChecks {
public:
    // The checker and the service are held by reference and used again by checks that resume
    // later, so both must outlive this object; the tests ensure it by declaring them first.
    DraftChecks(HandleAvailabilityChecker &checker, HandleAvailabilityServing &service, std::optional<QString> current)
        : m_checker(checker), m_service(service), m_current(std::move(current))
    {
    }

    void edit(const QString &draft)
    {
        // Cancel before replacing: the previous check holds a copy of the old token and can be
        // reached only through it. That check resumes at once and records its draft as cancelled
        // before the new draft gets its verdict. On a first edit, or after a check that has ended,
        // cancelling leaves the lists as they are.
        m_token.cancel();
        m_token = CancelToken();
        // check() runs up to its first suspension before the task is stored, so a draft settled
        // locally is finished, with its verdict recorded, when edit() returns.
        m_tasks.push_back(check(draft, m_token));
    }

    // One entry for each edit, in typing order, so back() belongs to the latest draft.
    std::vector<HandleLocalVerdict> verdicts;
    // Holds drafts that got as far as the wait or the request; one settled locally has nothing
    // left to cancel.
    std::vector<QString> cancelled;
    std::vector<HandleAvailabilityResult> answers;

private:
    // The draft is passed by value, since the caller's string may be gone by the time the
    // coroutine resumes and normalises it.
    QCoro::Task<void> check(QString draft, CancelToken token)
    {
        const HandleLocalVerdict verdict = m_checker.verdict(draft, m_current);
        verdicts.push_back(verdict);
        if (verdict != HandleLocalVerdict::needsServerCheck)
            co_return;
        try {
            // The same token guards the wait and the request, so a newer draft can stop the check
            // in either stage, and both end in the handler below.
            co_await m_checker.waitForDebounce(token);
            // Named first: no temporaries inside a co_await expression (GCC 12).
            QCoro::Task<HandleAvailabilityResult> asking =
                m_service.handleAvailability(HandleFormat::normalise(draft), QStringLiteral("at"), token);
            answers.push_back(co_await std::move(asking));
        } catch (const CancellationError &) {
            cancelled.push_back(draft);
        }
    }

    HandleAvailabilityChecker &m_checker;
    HandleAvailabilityServing &m_service;
    std::optional<QString> m_current;
    CancelToken m_token;
    std::vector<QCoro::Task<void>> m_tasks;
};

} // namespace

TEST(HandleAvailabilityTimeline, FastTypingSendsOneCheckAfterTheLastKeystroke)
{
    ManualClock clock;
    const auto start = clock.now();
    FakeHandleAvailabilityService service(clock);
    // No filter is adopted, so each well-formed draft needs the server and the debounce has
    // something to hold back.
    HandleAvailabilityChecker checker(HandleAvailabilityChecker::defaultDebounce, clock);
    DraftChecks drafts(checker, service, QStringLiteral("ada"));

    // The edits fall at 0, 100, 200, 300 and 400 ms, each inside the 350 ms pause of the one
    // before, and the loop ends at 500 ms.
    for (const char *draft : {"r", "ri", "riv", "rive", "river"}) {
        drafts.edit(QString::fromLatin1(draft));
        clock.advance(100ms);
    }
    // The last keystroke came at 400 ms; 100 ms of its pause have passed.
    clock.advance(249ms);
    EXPECT_TRUE(service.availabilityCalls.empty());
    // The clock stands at 749 ms, 349 after the last edit. This millisecond completes the pause,
    // so the request goes out at 400 + 350 = 750 ms.
    clock.advance(1ms);

    ASSERT_EQ(service.availabilityCalls.size(), 1u);
    EXPECT_EQ(service.availabilityCalls[0].handle, QStringLiteral("river"));
    EXPECT_EQ(service.availabilityCalls[0].at - start, 750ms);
    // The lone r is absent because its format is invalid, so it did not wait; river is absent
    // because its check ran to the end.
    EXPECT_EQ(drafts.cancelled, (std::vector<QString>{QStringLiteral("ri"), QStringLiteral("riv"), QStringLiteral("rive")}));
    ASSERT_EQ(drafts.answers.size(), 1u);
    EXPECT_TRUE(drafts.answers[0].available);
    EXPECT_EQ(drafts.verdicts.front(), HandleLocalVerdict::invalidFormat);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST(HandleAvailabilityTimeline, NewerDraftCancelsACheckInFlight)
{
    ManualClock clock;
    FakeHandleAvailabilityService service(clock);
    // Long enough for the second edit to arrive while the first request is open: sent at 350 ms,
    // it would be answered at 850 ms.
    service.latency = 500ms;
    HandleAvailabilityChecker checker(HandleAvailabilityChecker::defaultDebounce, clock);
    DraftChecks drafts(checker, service, QStringLiteral("ada"));

    drafts.edit(QStringLiteral("river"));
    clock.advance(400ms); // the request for "river" is out
    ASSERT_EQ(service.availabilityCalls.size(), 1u);
    drafts.edit(QStringLiteral("rivers"));
    EXPECT_EQ(drafts.cancelled, std::vector<QString>{QStringLiteral("river")});

    // One advance has to carry two waits in a row. From 400 ms the pause ends at 750 ms, and the
    // latency that starts then ends at 1250 ms, exactly where the clock stops.
    clock.advance(350ms + 500ms);
    ASSERT_EQ(service.availabilityCalls.size(), 2u);
    EXPECT_EQ(service.availabilityCalls[1].handle, QStringLiteral("rivers"));
    // The call for river was recorded but brings no answer, although the clock has passed the 850
    // ms at which its reply was due.
    ASSERT_EQ(drafts.answers.size(), 1u);
    EXPECT_EQ(drafts.answers[0].handle, QStringLiteral("rivers"));
}

TEST(HandleAvailabilityTimeline, DraftsDecidedLocallyNeverReachTheService)
{
    ManualClock clock;
    FakeHandleAvailabilityService service(clock);
    HandleAvailabilityChecker checker(HandleAvailabilityChecker::defaultDebounce, clock);
    // With this filter bob is settled as available; without it that row would wait and reach the
    // service.
    checker.adopt(HandleFilterOutcome::payload(fixture()));
    DraftChecks drafts(checker, service, QStringLiteral("ada"));

    const struct {
        const char *draft;
        HandleLocalVerdict verdict;
    } cases[] = {
        {"ada", HandleLocalVerdict::unchanged},       {" @ada ", HandleLocalVerdict::unchanged},
        {"ADA", HandleLocalVerdict::available},       {"Ada", HandleLocalVerdict::available},
        {"bob", HandleLocalVerdict::available},       {"admin", HandleLocalVerdict::reserved},
        {"a!", HandleLocalVerdict::invalidFormat},
    };
    for (const auto &c : cases) {
        drafts.edit(QString::fromLatin1(c.draft));
        // One second exceeds the 350 ms debounce, so a draft wrongly left waiting would show up as
        // a call in the check after the loop.
        clock.advance(1s);
        EXPECT_EQ(drafts.verdicts.back(), c.verdict) << c.draft;
    }
    EXPECT_TRUE(service.availabilityCalls.empty());

    // The counterpart: alice is in the filter, and a hit cannot be told from a false positive, so
    // the same setup does send a request once the pause is over.
    drafts.edit(QStringLiteral("alice"));
    clock.advance(350ms);
    ASSERT_EQ(service.availabilityCalls.size(), 1u);
    EXPECT_EQ(service.availabilityCalls[0].handle, QStringLiteral("alice"));
}
