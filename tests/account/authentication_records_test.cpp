/*
 * Checks that the account records decode strictly from JSON and encode back to a fixed form. JSON
 * literals become QJsonObject values through object(), go into a record's fromJson, and the result
 * is compared with a hand-built record or sent back through toJson. expectRequired and
 * expectOptional carry the key rules shared by the records: they break one key at a time in a
 * complete object and watch for JsonDecodeError. The remaining tests pin what those helpers can't
 * reach, such as enum raw values, list order, identifier and timestamp forms, URL parsing and
 * equality. The tests share constant fixtures and keep no state between them, so they can run in
 * any order.
 */
#include "account/AuthenticationRecords.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using namespace scryline;

namespace {

QJsonObject object(const char *json)
{
    return parseJsonObject(QByteArray(json));
}

// Builds the expected timestamps. Qt::ISODateWithMs takes the fraction as optional, so both
// "12:00:00Z" and "12:00:00.250Z" can be written, and the trailing Z makes the result UTC. Text
// that Qt can't read gives an invalid QDateTime instead of an error, so a typo here shows up only
// as a failed comparison.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// A value of another JSON type than `value`'s.
QJsonValue otherType(const QJsonValue &value)
{
    // A string turns into the number 1; a bool, array or object turns into the string "1". The
    // result therefore differs in JSON type from each of the fixture values it replaces.
    return value.isString() ? QJsonValue(1) : QJsonValue(QStringLiteral("1"));
}

using Decode = std::function<void(const QJsonObject &)>;

// Every required key of a complete object, when missing, null or of another type,
// fails the decoding.
void expectRequired(const QJsonObject &complete, const QStringList &keys, const Decode &decode)
{
    // The untouched object has to decode first. Otherwise a fixture broken in some other way would
    // throw in each check below and make them pass for the wrong reason.
    ASSERT_NO_THROW(decode(complete));
    for (const QString &key : keys) {
        // Catches a key misspelled in the test before it confuses the checks below. ASSERT leaves
        // only this helper, not the calling test, and it needs the helper to return void.
        ASSERT_TRUE(complete.contains(key)) << key.toStdString();
        // Each variant starts from a fresh copy of the complete object and changes a single key,
        // so a throw can be put down to that key alone.
        QJsonObject missing = complete;
        missing.remove(key);
        QJsonObject null = complete;
        null.insert(key, QJsonValue::Null);
        QJsonObject wrong = complete;
        wrong.insert(key, otherType(complete.value(key)));
        EXPECT_THROW(decode(missing), JsonDecodeError) << "missing " << key.toStdString();
        EXPECT_THROW(decode(null), JsonDecodeError) << "null " << key.toStdString();
        EXPECT_THROW(decode(wrong), JsonDecodeError) << "wrong type " << key.toStdString();
    }
}

// Each optional key, missing or null, decodes; `isAbsent` tells whether the field
// came out absent. Another type still fails.
template <typename Record>
void expectOptional(const QJsonObject &complete, const QString &key, Record (*decode)(const QJsonValue &, const QString &),
                    const std::function<bool(const Record &)> &isAbsent)
{
    // The fixture must hold the key with a real value, or the absence checks below would pass
    // without testing the removal. The empty second argument is spelled out because a call through
    // a function pointer can't use default arguments.
    ASSERT_FALSE(isAbsent(decode(complete, {}))) << key.toStdString();
    QJsonObject missing = complete;
    missing.remove(key);
    QJsonObject null = complete;
    null.insert(key, QJsonValue::Null);
    EXPECT_TRUE(isAbsent(decode(missing, {}))) << "missing " << key.toStdString();
    // For an optional key null means the same as missing, while the same null in a required key
    // throws.
    EXPECT_TRUE(isAbsent(decode(null, {}))) << "null " << key.toStdString();
    QJsonObject wrong = complete;
    wrong.insert(key, otherType(complete.value(key)));
    EXPECT_THROW(decode(wrong, {}), JsonDecodeError) << "wrong type " << key.toStdString();
}

// "extra" is the key that decoding has to ignore. The providers stand in the reverse of their enum
// order, github before google, so a decoder that sorted them would fail the comparison with ada().
const char *const kUser = R"({"display_name":"Ada","verified_email":"ada@example.com",
    "linked_providers":["github","google"],"handle":"ada","extra":{"ignored":true}})";

// Here "x" is the ignored key. Only registered_at has milliseconds, so one fixture covers
// timestamps with and without a fraction.
const char *const kDevice = R"({"device_id":"d-1","name":"Work laptop","kind":"laptop","os_version":"Debian 12",
    "is_current":true,"last_seen_at":"2026-03-01T12:00:00Z","registered_at":"2026-01-02T03:04:05.678Z","x":1})";

const char *const kTakeover = R"({"status":"device_takeover_required","takeover_ticket":"tkt",
    "expires_at":"2026-03-01T12:05:00Z",
    "current_device":{"name":"Desk","kind":"desktop","os_version":"Fedora 40","last_seen_at":"2026-03-01T11:00:00Z"}})";

// The nested user has no verified_email and only one provider, which keeps it different from
// ada(); the tests that swap the user depend on that difference. The refresh expiry has a
// one-digit fraction, .5, meaning 500 ms.
const char *const kCredentials = R"({"access_token":"at","refresh_token":"rt","token_type":"Bearer",
    "access_expires_at":"2026-03-01T12:15:00Z","refresh_expires_at":"2026-04-01T12:00:00.5Z",
    "user":{"display_name":"Ada","linked_providers":["google"],"handle":"ada"}})";

// The record that kUser must decode to. Keep the two in step, including the provider order,
// because equality takes the order into account.
UserSummary ada()
{
    return UserSummary{QStringLiteral("Ada"), QStringLiteral("ada@example.com"),
                       {AuthProvider::github, AuthProvider::google}, QStringLiteral("ada")};
}

} // namespace

TEST(AccountEnums, ProvidersHaveRawValuesTitlesAndFixedOrder)
{
    const auto cases = allCases<AuthProvider>();
    // Stops the test if an enumerator is added or removed, since the loop uses the same index for
    // expected[], which has exactly three rows.
    ASSERT_EQ(cases.size(), 3u);
    const struct {
        AuthProvider provider;
        const char *raw;
        const char *title;
    } expected[] = {
        {AuthProvider::google, "google", "Google"},
        {AuthProvider::facebook, "facebook", "Facebook"},
        {AuthProvider::github, "github", "GitHub"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i], expected[i].provider);
        EXPECT_EQ(rawValue(cases[i]), QLatin1String(expected[i].raw));
        EXPECT_EQ(title(cases[i]), QLatin1String(expected[i].title));
    }
    EXPECT_EQ(enumFromRaw<AuthProvider>(u"github"), AuthProvider::github);
    // Raw values match by exact case: "GitHub" is the title, not the raw value, and gives no
    // enumerator.
    EXPECT_EQ(enumFromRaw<AuthProvider>(u"GitHub"), std::nullopt);
}

TEST(AccountEnums, IntentsUseSnakeCaseRawValuesOnly)
{
    EXPECT_EQ(rawValue(AuthIntent::signIn), QStringLiteral("sign_in"));
    EXPECT_EQ(rawValue(AuthIntent::link), QStringLiteral("link"));
    EXPECT_EQ(rawValue(AuthIntent::deleteReauth), QStringLiteral("delete_reauth"));
    EXPECT_EQ(enumFromRaw<AuthIntent>(u"delete_reauth"), AuthIntent::deleteReauth);
    // The C++ enumerator name is not accepted in place of the raw value "sign_in".
    EXPECT_EQ(enumFromRaw<AuthIntent>(u"signIn"), std::nullopt);
}

TEST(AccountEnums, DeviceKindFallsBackToUnknownForStringsOnly)
{
    // A string that names no kind still decodes, as unknown. That covers new words like "toaster",
    // a different case like "Laptop" and the empty string, so a kind added by the sender doesn't
    // break the whole record.
    const struct {
        QJsonValue value;
        DeviceKind expected;
    } decodable[] = {
        {QStringLiteral("laptop"), DeviceKind::laptop},   {QStringLiteral("desktop"), DeviceKind::desktop},
        {QStringLiteral("phone"), DeviceKind::phone},     {QStringLiteral("tablet"), DeviceKind::tablet},
        {QStringLiteral("unknown"), DeviceKind::unknown}, {QStringLiteral("toaster"), DeviceKind::unknown},
        {QStringLiteral("Laptop"), DeviceKind::unknown},  {QStringLiteral(""), DeviceKind::unknown},
    };
    for (const auto &c : decodable)
        EXPECT_EQ(deviceKindFromJson(c.value), c.expected) << c.value.toString().toStdString();
    // The fallback stops at strings. A number, bool, null or array is a malformed record and
    // throws.
    for (const QJsonValue &bad : {QJsonValue(3), QJsonValue(true), QJsonValue(QJsonValue::Null), QJsonValue(QJsonArray())})
        EXPECT_THROW(deviceKindFromJson(bad), JsonDecodeError);
    // Pins unknown as the last entry, after the real kinds.
    EXPECT_EQ(allCases<DeviceKind>().back(), DeviceKind::unknown);
}

TEST(UserSummaryJson, DecodesCompleteObjectIgnoringUnknownKeys)
{
    EXPECT_EQ(UserSummary::fromJson(object(kUser)), ada());
}

TEST(UserSummaryJson, RequiredAndOptionalKeys)
{
    // The lambda adapts fromJson to Decode, which takes a QJsonObject and returns nothing; the
    // decoded record is dropped because only the throw matters.
    expectRequired(object(kUser), {QStringLiteral("display_name"), QStringLiteral("linked_providers"), QStringLiteral("handle")},
                   [](const QJsonObject &o) { UserSummary::fromJson(o); });
    // Record is given explicitly because a lambda can't be deduced as a std::function. With the
    // type fixed, the lambda converts to the predicate.
    expectOptional<UserSummary>(object(kUser), QStringLiteral("verified_email"), &UserSummary::fromJson,
                                [](const UserSummary &u) { return !u.verifiedEmail.has_value(); });
}

TEST(UserSummaryJson, ProviderListIsExactAndOrdered)
{
    QJsonObject o = object(kUser);
    // The key is required but the list may be empty: a user with no providers decodes.
    o.insert(QStringLiteral("linked_providers"), QJsonArray());
    EXPECT_TRUE(UserSummary::fromJson(o).linkedProviders.empty());

    // Provider names have no fallback like the one for device kinds. One bad element fails the
    // whole record, even after a good one: "google" followed by "GitHub" throws instead of giving
    // a list of one.
    for (const QJsonArray &bad : {QJsonArray{QStringLiteral("google"), QStringLiteral("GitHub")},
                                  QJsonArray{QStringLiteral("twitter")}, QJsonArray{1}, QJsonArray{QJsonValue::Null}}) {
        o.insert(QStringLiteral("linked_providers"), bad);
        EXPECT_THROW(UserSummary::fromJson(o), JsonDecodeError) << QJsonDocument(bad).toJson().toStdString();
    }

    // Same providers in another order make a different user, so code that compares summaries sees
    // a reordering as a change.
    UserSummary reordered = ada();
    std::swap(reordered.linkedProviders[0], reordered.linkedProviders[1]);
    EXPECT_NE(reordered, ada());
}

TEST(UserSummaryJson, EncodesSameKeysAndLeavesAbsentEmailOut)
{
    // The expected object has no "extra": ignored keys are dropped on decoding and don't come back
    // on encoding.
    EXPECT_EQ(ada().toJson(), object(R"({"display_name":"Ada","verified_email":"ada@example.com",
        "linked_providers":["github","google"],"handle":"ada"})"));
    UserSummary noEmail = ada();
    noEmail.verifiedEmail.reset();
    const QJsonObject encoded = noEmail.toJson();
    // An absent email leaves the key out altogether; a key holding null would fail this check.
    EXPECT_FALSE(encoded.contains(QStringLiteral("verified_email")));
    EXPECT_EQ(UserSummary::fromJson(encoded), noEmail);
}

TEST(LinkedDeviceJson, DecodesCompleteObject)
{
    const LinkedDevice device = LinkedDevice::fromJson(object(kDevice));
    EXPECT_EQ(device, (LinkedDevice{QStringLiteral("d-1"), QStringLiteral("Work laptop"), DeviceKind::laptop,
                                    QStringLiteral("Debian 12"), true, utc("2026-03-01T12:00:00Z"),
                                    utc("2026-01-02T03:04:05.678Z")}));
    EXPECT_EQ(device.id(), QStringLiteral("d-1"));
    // A full round trip. It holds only if toJson keeps the .678 of registered_at, because equality
    // covers the milliseconds.
    EXPECT_EQ(LinkedDevice::fromJson(device.toJson()), device);
}

TEST(LinkedDeviceJson, RequiredAndOptionalKeys)
{
    // registered_at must be there, while last_seen_at and os_version below may be missing.
    expectRequired(object(kDevice),
                   {QStringLiteral("device_id"), QStringLiteral("name"), QStringLiteral("kind"), QStringLiteral("is_current"),
                    QStringLiteral("registered_at")},
                   [](const QJsonObject &o) { LinkedDevice::fromJson(o); });
    expectOptional<LinkedDevice>(object(kDevice), QStringLiteral("os_version"), &LinkedDevice::fromJson,
                                 [](const LinkedDevice &d) { return !d.osVersion.has_value(); });
    expectOptional<LinkedDevice>(object(kDevice), QStringLiteral("last_seen_at"), &LinkedDevice::fromJson,
                                 [](const LinkedDevice &d) { return !d.lastSeenAt.has_value(); });
}

TEST(LinkedDeviceJson, UnknownKindDecodesAsUnknown)
{
    QJsonObject o = object(kDevice);
    o.insert(QStringLiteral("kind"), QStringLiteral("smartwatch"));
    EXPECT_EQ(LinkedDevice::fromJson(o).kind, DeviceKind::unknown);
}

TEST(LinkedDeviceJson, EncodingLeavesAbsentOptionalsOut)
{
    LinkedDevice device = LinkedDevice::fromJson(object(kDevice));
    device.osVersion.reset();
    device.lastSeenAt.reset();
    const QJsonObject encoded = device.toJson();
    // Comparing whole objects also catches an absent field written as null, since that would add a
    // key. The fraction .678 stays in the output, unlike the expiry of StoredSession, which is cut
    // to whole seconds.
    EXPECT_EQ(encoded, object(R"({"device_id":"d-1","name":"Work laptop","kind":"laptop","is_current":true,
        "registered_at":"2026-01-02T03:04:05.678Z"})"));
}

TEST(LinkedDeviceListJson, OneBadDeviceFailsTheList)
{
    QJsonObject good = object(kDevice);
    QJsonObject bad = good;
    // Dropping one required key is enough to make the device undecodable.
    bad.remove(QStringLiteral("is_current"));

    // The same device twice gives two entries: the list doesn't merge equal device ids.
    EXPECT_EQ(LinkedDeviceList::fromJson(QJsonObject{{QStringLiteral("devices"), QJsonArray{good, good}}}).devices.size(), 2u);
    EXPECT_TRUE(LinkedDeviceList::fromJson(object(R"({"devices":[]})")).devices.empty());
    // A good device next to a bad one still fails, so a caller gets the full list or an exception
    // and never a shortened list. A missing, null or non-array "devices" fails too and is not read
    // as an empty list.
    for (const QJsonObject &body : {QJsonObject{{QStringLiteral("devices"), QJsonArray{good, bad}}}, object(R"({})"),
                                    object(R"({"devices":null})"), object(R"({"devices":{}})")})
        EXPECT_THROW(LinkedDeviceList::fromJson(body), JsonDecodeError);
    // The devices must sit under the "devices" key; a bare array at the top level is refused.
    EXPECT_THROW(LinkedDeviceList::fromJson(QJsonArray{good}), JsonDecodeError);

    const LinkedDeviceList list{{LinkedDevice::fromJson(good)}};
    EXPECT_EQ(LinkedDeviceList::fromJson(list.toJson()), list);
}

TEST(DeviceTakeoverRequiredJson, DecodesWithNestedDevice)
{
    const DeviceTakeoverRequired demand = DeviceTakeoverRequired::fromJson(object(kTakeover));
    EXPECT_EQ(demand, (DeviceTakeoverRequired{QStringLiteral("device_takeover_required"), QStringLiteral("tkt"),
                                              utc("2026-03-01T12:05:00Z"),
                                              TakeoverDevice{QStringLiteral("Desk"), DeviceKind::desktop,
                                                             QStringLiteral("Fedora 40"), utc("2026-03-01T11:00:00Z")}}));
}

TEST(DeviceTakeoverRequiredJson, RequiredKeysAtBothLevels)
{
    expectRequired(object(kTakeover),
                   {QStringLiteral("status"), QStringLiteral("takeover_ticket"), QStringLiteral("expires_at"),
                    QStringLiteral("current_device")},
                   [](const QJsonObject &o) { DeviceTakeoverRequired::fromJson(o); });
    const QJsonObject device = object(kTakeover).value(QStringLiteral("current_device")).toObject();
    // Each changed device is put back into an otherwise complete demand, so a throw shows that an
    // error in the nested object fails the outer record as well.
    expectRequired(device, {QStringLiteral("name"), QStringLiteral("kind")}, [](const QJsonObject &d) {
        QJsonObject demand = object(kTakeover);
        demand.insert(QStringLiteral("current_device"), d);
        DeviceTakeoverRequired::fromJson(demand);
    });
}

TEST(DeviceTakeoverRequiredJson, DeviceWithoutOptionalsDecodes)
{
    QJsonObject demand = object(kTakeover);
    // Has only the two required keys, and a kind that no enumerator matches. The result is unknown
    // with both optionals absent.
    demand.insert(QStringLiteral("current_device"), object(R"({"name":"Desk","kind":"mainframe"})"));
    const TakeoverDevice device = DeviceTakeoverRequired::fromJson(demand).currentDevice;
    EXPECT_EQ(device, (TakeoverDevice{QStringLiteral("Desk"), DeviceKind::unknown, std::nullopt, std::nullopt}));
}

TEST(HandleAvailabilityResultJson, DecodesAndTellsReserved)
{
    expectRequired(object(R"({"handle":"ada","available":false,"reason":"taken"})"),
                   {QStringLiteral("handle"), QStringLiteral("available")},
                   [](const QJsonObject &o) { HandleAvailabilityResult::fromJson(o); });
    expectOptional<HandleAvailabilityResult>(object(R"({"handle":"ada","available":false,"reason":"taken"})"),
                                             QStringLiteral("reason"), &HandleAvailabilityResult::fromJson,
                                             [](const HandleAvailabilityResult &r) { return !r.reason.has_value(); });

    // isReserved looks at the reason alone. It is true for "reserved" even when available is true,
    // and false for "Reserved", another reason or no reason.
    const struct {
        bool available;
        std::optional<QString> reason;
        bool reserved;
    } cases[] = {
        {false, QStringLiteral("reserved"), true},
        {true, QStringLiteral("reserved"), true},
        {false, QStringLiteral("Reserved"), false},
        {false, QStringLiteral("taken"), false},
        {false, std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ((HandleAvailabilityResult{QStringLiteral("ada"), c.available, c.reason}.isReserved()), c.reserved)
            << c.reason.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST(AuthCredentialsJson, AllSixKeysRequiredAndNestedUserStrict)
{
    const AuthCredentials credentials = AuthCredentials::fromJson(object(kCredentials));
    EXPECT_EQ(credentials.accessToken, QStringLiteral("at"));
    EXPECT_EQ(credentials.tokenType, QStringLiteral("Bearer"));
    // The fixture says "12:00:00.5Z", so the single digit must be read as tenths of a second, 500
    // ms and not 5 ms.
    EXPECT_EQ(credentials.refreshExpiresAt, utc("2026-04-01T12:00:00.500Z"));
    EXPECT_EQ(credentials.user.handle, QStringLiteral("ada"));
    // The half second in the refresh expiry has to survive toJson for this to hold.
    EXPECT_EQ(AuthCredentials::fromJson(credentials.toJson()), credentials);

    expectRequired(object(kCredentials),
                   {QStringLiteral("access_token"), QStringLiteral("refresh_token"), QStringLiteral("token_type"),
                    QStringLiteral("access_expires_at"), QStringLiteral("refresh_expires_at"), QStringLiteral("user")},
                   [](const QJsonObject &o) { AuthCredentials::fromJson(o); });

    QJsonObject badUser = object(kCredentials);
    // This user has its required keys and only the provider name is wrong, so the test shows that
    // the nested decoder's strictness reaches the credentials.
    badUser.insert(QStringLiteral("user"), object(R"({"display_name":"Ada","linked_providers":["GitHub"],"handle":"ada"})"));
    EXPECT_THROW(AuthCredentials::fromJson(badUser), JsonDecodeError);
}

TEST(AuthCredentials, WithUserReplacesOnlyTheUser)
{
    const AuthCredentials original = AuthCredentials::fromJson(object(kCredentials));
    // A copy taken before withUser, compared at the end to show that the call returns a new value
    // and leaves its source as it was.
    const AuthCredentials before = original;
    const AuthCredentials updated = original.withUser(ada());

    // Means something only because ada() has an email and two providers, which the fixture's user
    // lacks.
    EXPECT_EQ(updated.user, ada());
    EXPECT_EQ(updated.accessToken, original.accessToken);
    EXPECT_EQ(updated.refreshToken, original.refreshToken);
    EXPECT_EQ(updated.tokenType, original.tokenType);
    EXPECT_EQ(updated.accessExpiresAt, original.accessExpiresAt);
    EXPECT_EQ(updated.refreshExpiresAt, original.refreshExpiresAt);
    EXPECT_EQ(original, before);
}

TEST(StoredSessionJson, OperationIdentifierForms)
{
    // The one identifier that all accepted spellings must give; upper, lower and mixed case are
    // the same QUuid.
    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // Only the plain form of 36 characters with four hyphens is accepted. The refused rows have
    // braces, no hyphens, one digit too few, one too many, a plus sign for the last hyphen, a
    // non-hex "g", a leading space, no text, and a number. QUuid::fromString by itself also reads
    // the braced form, so the decoder has to be stricter than Qt.
    const struct {
        QJsonValue value;
        bool ok;
    } cases[] = {
        {QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), true},
        {QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), true},
        {QStringLiteral("0f8FAD5b-D9cb-469f-A165-70867728950e"), true},
        {QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"), false},
        {QStringLiteral("0f8fad5bd9cb469fa16570867728950e"), false},
        {QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950"), false},
        {QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e0"), false},
        {QStringLiteral("0f8fad5b-d9cb-469f-a165+70867728950e"), false},
        {QStringLiteral("0g8fad5b-d9cb-469f-a165-70867728950e"), false},
        {QStringLiteral(" 0f8fad5b-d9cb-469f-a165-70867728950e"), false},
        {QStringLiteral(""), false},
        {QJsonValue(7), false},
    };
    for (const auto &c : cases) {
        // Valid without the identifier, so the outcome of each row depends only on the value
        // inserted next.
        QJsonObject o = object(R"({"refresh_token":"rt","refresh_expires_at":"2026-04-01T12:00:00Z"})");
        o.insert(QStringLiteral("pending_refresh_operation_id"), c.value);
        if (c.ok)
            EXPECT_EQ(StoredSession::fromJson(o).pendingRefreshOperationID, id) << c.value.toString().toStdString();
        else
            EXPECT_THROW(StoredSession::fromJson(o), JsonDecodeError) << c.value.toString().toStdString();
    }
}

TEST(StoredSessionJson, RequiredAndOptionalKeys)
{
    const QJsonObject complete = object(R"({"refresh_token":"rt","refresh_expires_at":"2026-04-01T12:00:00Z",
        "pending_refresh_operation_id":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
    expectRequired(complete, {QStringLiteral("refresh_token"), QStringLiteral("refresh_expires_at")},
                   [](const QJsonObject &o) { StoredSession::fromJson(o); });
    // No pending operation is written as a missing key or null. A present but empty string is an
    // error, as the table in the test above shows.
    expectOptional<StoredSession>(complete, QStringLiteral("pending_refresh_operation_id"), &StoredSession::fromJson,
                                  [](const StoredSession &s) { return !s.pendingRefreshOperationID.has_value(); });
}

TEST(StoredSessionJson, EncodesUpperCaseIdentifierAndWholeSeconds)
{
    // The expiry is cut, not rounded: 12:00:00.750 is written as 12:00:00, where rounding would
    // give 12:00:01. A session with a fraction therefore doesn't come back equal to itself.
    const StoredSession pending{QStringLiteral("rt"), utc("2026-04-01T12:00:00.750Z"),
                                QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"))};
    EXPECT_EQ(pending.toJson(), object(R"({"refresh_token":"rt","refresh_expires_at":"2026-04-01T12:00:00Z",
        "pending_refresh_operation_id":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"));

    // Whole seconds on purpose, because the round trip below would fail if the encoder had a
    // fraction to cut.
    const StoredSession settled{QStringLiteral("rt"), utc("2026-04-01T12:00:00Z"), std::nullopt};
    EXPECT_EQ(settled.toJson(), object(R"({"refresh_token":"rt","refresh_expires_at":"2026-04-01T12:00:00Z"})"));
    EXPECT_EQ(StoredSession::fromJson(settled.toJson()), settled);
}

TEST(AuthTransactionJson, UrlMustParse)
{
    const QJsonObject complete = object(R"({"transaction_id":"tx","authorization_url":"https://auth.example.com/start?t=1",
        "expires_at":"2026-03-01T12:10:00Z"})");
    const AuthTransaction transaction = AuthTransaction::fromJson(complete);
    EXPECT_EQ(transaction.authorizationURL, QUrl(QStringLiteral("https://auth.example.com/start?t=1")));
    EXPECT_EQ(AuthTransaction::fromJson(transaction.toJson()), transaction);
    expectRequired(complete,
                   {QStringLiteral("transaction_id"), QStringLiteral("authorization_url"), QStringLiteral("expires_at")},
                   [](const QJsonObject &o) { AuthTransaction::fromJson(o); });

    // In turn: an empty URL, an IPv6 host whose bracket is never closed, a space inside the host,
    // and port 99999, above the highest port 65535. Each is a JSON string, so the type check
    // passes and it is the URL parsing that has to refuse it.
    for (const char *bad : {"", "http://[::1", "https://exa mple.com/", "http://example.com:99999/"}) {
        QJsonObject o = complete;
        o.insert(QStringLiteral("authorization_url"), QString::fromLatin1(bad));
        EXPECT_THROW(AuthTransaction::fromJson(o), JsonDecodeError) << bad;
    }
}

TEST(DeleteReauthenticationJson, RequiredKeysAndRoundTrip)
{
    const QJsonObject complete = object(R"({"reauth_proof":"proof","expires_at":"2026-03-01T12:10:00Z"})");
    expectRequired(complete, {QStringLiteral("reauth_proof"), QStringLiteral("expires_at")},
                   [](const QJsonObject &o) { DeleteReauthentication::fromJson(o); });
    const DeleteReauthentication proof = DeleteReauthentication::fromJson(complete);
    // Goes from JSON to record and back to the same JSON, so a timestamp on a whole second must be
    // written without ".000".
    EXPECT_EQ(proof.toJson(), complete);
}

TEST(AccountTimestamps, AcceptedAndRejectedForms)
{
    // A zone is required, as Z or an offset, and so is the T between date and time. Offsets are
    // converted: 14:00 at +02:00 is 12:00 UTC, and 07:30:00.1 at -04:30 is 12:00:00.100 UTC.
    // QDateTime compares instants, so the expected values can all be given in UTC.
    const struct {
        QJsonValue value;
        // No value means that decoding must fail.
        std::optional<QDateTime> expected;
    } cases[] = {
        {QStringLiteral("2026-03-01T12:00:00Z"), utc("2026-03-01T12:00:00Z")},
        {QStringLiteral("2026-03-01T12:00:00.250Z"), utc("2026-03-01T12:00:00.250Z")},
        {QStringLiteral("2026-03-01T14:00:00+02:00"), utc("2026-03-01T12:00:00Z")},
        {QStringLiteral("2026-03-01T07:30:00.1-04:30"), utc("2026-03-01T12:00:00.100Z")},
        {QStringLiteral("2026-03-01 12:00:00"), std::nullopt},
        {QStringLiteral("2026-03-01 12:00:00Z"), std::nullopt},
        {QStringLiteral("2026-03-01T12:00:00"), std::nullopt},
        {QStringLiteral("2026-03-01"), std::nullopt},
        {QJsonValue(1772366400), std::nullopt},
    };
    for (const auto &c : cases) {
        QJsonObject o = object(R"({"reauth_proof":"proof"})");
        o.insert(QStringLiteral("expires_at"), c.value);
        if (c.expected) {
            EXPECT_EQ(DeleteReauthentication::fromJson(o).expiresAt, *c.expected) << c.value.toString().toStdString();
        } else {
            // EXPECT_THROW would not give access to the exception, whose path and reason are
            // checked below. If nothing is thrown, ADD_FAILURE reports the row.
            try {
                DeleteReauthentication::fromJson(o);
                ADD_FAILURE() << "decoded " << c.value.toString().toStdString();
            } catch (const JsonDecodeError &error) {
                // For a key at the top level the path is just the key name.
                EXPECT_EQ(error.path(), QStringLiteral("expires_at"));
                // The timestamp message applies to strings only. The number fails for its type,
                // and its reason is left open here.
                if (c.value.isString()) {
                    EXPECT_EQ(error.reason(), QStringLiteral("Invalid ISO-8601 timestamp"));
                }
            }
        }
    }
}

TEST(AuthCompletion, EqualOnlyForSameCaseAndPayload)
{
    const AuthCredentials credentials = AuthCredentials::fromJson(object(kCredentials));
    const DeleteReauthentication proof{QStringLiteral("p"), utc("2026-03-01T12:00:00Z")};
    const DeviceTakeoverRequired demand = DeviceTakeoverRequired::fromJson(object(kTakeover));

    const AuthCompletion session = credentials;
    EXPECT_EQ(session, AuthCompletion(credentials));
    // Same case, different payload: only the user inside the credentials has changed.
    EXPECT_NE(session, AuthCompletion(credentials.withUser(ada())));
    EXPECT_NE(session, AuthCompletion(proof));
    EXPECT_NE(session, AuthCompletion(demand));
    EXPECT_NE(AuthCompletion(proof), AuthCompletion(demand));
}
