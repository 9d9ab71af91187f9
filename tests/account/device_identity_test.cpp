/*
 * Checks how raw facts about a machine (its name, chassis word, battery and os-release text)
 * become the fields of a device registration, and which field values make a registration complete.
 * Three parameterised suites cover the three derivations, each with its own case struct, printer
 * and table; the lambda after a table turns a case's name into the suffix of the test name. A last
 * plain test starts from one complete registration and changes a single field at a time. Lengths
 * need care here, because one visible character can be several Unicode scalars and one scalar can
 * be two QString units.
 */
#include "account/DeviceIdentity.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace scryline;

namespace {

// Taken from the constant that the code under test exposes, so the cases below follow a change of
// the default name.
const QString fallback = QString::fromLatin1(DeviceMetadata::fallbackName);

QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

struct NameCase {
    // Shown on failure and used in the test name, where GoogleTest needs a unique, nonempty word
    // of ASCII letters and digits.
    const char *name;
    std::optional<QString> raw;
    QString expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct; without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class SanitizeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeName, CleansAndBoundsTheName)
{
    EXPECT_EQ(DeviceMetadata::sanitizeName(GetParam().raw), GetParam().expected);
}

// Each of these three strings is one visible character made of two scalars, so it can straddle a
// bound that counts scalars. The flag and the thumb also take four UTF-16 units each, which sets a
// scalar count apart from QString::size(): 58 letters and a flag are 60 scalars but 62 units.
const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");                 // two regional indicators
const QString thumbWithTone = QStringLiteral("\U0001F44D\U0001F3FD");        // emoji and modifier
const QString combinedE = QStringLiteral("e\u0301");                          // e and a combining acute

// Controls, format characters and exotic spaces count as spaces, and runs collapse, so CR LF gives
// one space and a name of nothing else gives the fallback. The bound is 60 scalars, yet the cut
// falls between visible characters: 59 letters and a flag make 61, so the whole flag goes and 59
// remain. A following b, which would fit, is not pulled forward, because the result stays a
// prefix. Where the cut leaves a space at the end, that space is trimmed too.
INSTANTIATE_TEST_SUITE_P(Names, SanitizeName,
    ::testing::Values(
        NameCase{"Absent", std::nullopt, fallback},
        NameCase{"Empty", QString(), fallback},
        NameCase{"OnlySpaces", QStringLiteral("    "), fallback},
        NameCase{"OnlyWhiteSpaceOfEveryKind", QStringLiteral(" \t\n\r\u0085\u00A0\u2003\u2028\u3000"), fallback},
        NameCase{"OnlyControls", QStringLiteral("\u0001\u0007\u007F\u009F"), fallback},
        NameCase{"OnlyZeroWidthAndFormat", QStringLiteral("\u200B\u200D\u2060\uFEFF"), fallback},
        NameCase{"TabBetweenSpacesAround", QStringLiteral("  Ada\tLab  "), QStringLiteral("Ada Lab")},
        NameCase{"LineBreakInside", QStringLiteral("Ada\r\nLab"), QStringLiteral("Ada Lab")},
        NameCase{"ControlInsideBecomesSpace", QStringLiteral("Ada\u0007Lab"), QStringLiteral("Ada Lab")},
        NameCase{"ZeroWidthSpaceBecomesSpace", QStringLiteral("Ada\u200BLab"), QStringLiteral("Ada Lab")},
        NameCase{"BidiOverrideBecomesSpace", QStringLiteral("Ada\u202ELab"), QStringLiteral("Ada Lab")},
        NameCase{"NoBreakAndEmSpacesCollapse", QStringLiteral("Ada\u00A0\u2003 Lab"), QStringLiteral("Ada Lab")},
        NameCase{"JoinedEmojiFallsApart", QStringLiteral("\U0001F469\u200D\U0001F4BB"),
            QStringLiteral("\U0001F469 \U0001F4BB")},
        NameCase{"TypographicPunctuationStays", QStringLiteral("Ada\u2019s ThinkPad"), QStringLiteral("Ada\u2019s ThinkPad")},
        NameCase{"SixtyOneLettersCutToSixty", repeated(QStringLiteral("a"), 61), repeated(QStringLiteral("a"), 60)},
        NameCase{"SixtyLettersKept", repeated(QStringLiteral("a"), 60), repeated(QStringLiteral("a"), 60)},
        NameCase{"FlagAcrossTheBoundIsDropped", repeated(QStringLiteral("a"), 59) + flag, repeated(QStringLiteral("a"), 59)},
        NameCase{"FlagEndingAtTheBoundIsKept", repeated(QStringLiteral("a"), 58) + flag,
            repeated(QStringLiteral("a"), 58) + flag},
        NameCase{"ModifiedEmojiAcrossTheBoundIsDropped", repeated(QStringLiteral("a"), 59) + thumbWithTone,
            repeated(QStringLiteral("a"), 59)},
        NameCase{"CombiningMarkAcrossTheBoundDropsTheCharacter", repeated(QStringLiteral("a"), 59) + combinedE,
            repeated(QStringLiteral("a"), 59)},
        NameCase{"NoShorterCharacterAfterTheCut", repeated(QStringLiteral("a"), 59) + flag + QStringLiteral("b"),
            repeated(QStringLiteral("a"), 59)},
        NameCase{"CombinedCharactersCountTheirScalars", repeated(combinedE, 31), repeated(combinedE, 30)},
        NameCase{"SpaceAtTheCutIsTrimmed", repeated(QStringLiteral("a"), 59) + QStringLiteral(" word"),
            repeated(QStringLiteral("a"), 59)}),
    [](const auto &entry) { return std::string(entry.param.name); });

struct KindCase {
    const char *name;
    std::optional<QString> chassis;
    // What the battery probe would answer if asked; it is set against the expected kind in the
    // rows where desktop or laptop must follow from the chassis alone.
    bool battery;
    DeviceKind expected;
    bool batteryTested;
};

void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeviceKindRule : public ::testing::TestWithParam<KindCase> {};

TEST_P(DeviceKindRule, ChassisDecidesElseTheBattery)
{
    const KindCase &c = GetParam();
    int batteryTests = 0;
    // The battery test is passed as a callable, so the counter can show whether it ran or the
    // chassis word had already settled the matter.
    const DeviceKind kind = DeviceMetadata::kind(c.chassis, [&] {
        ++batteryTests;
        return c.battery;
    });
    EXPECT_EQ(kind, c.expected);
    // A right kind is not enough: a needless or repeated probe fails the case as well.
    EXPECT_EQ(batteryTests, c.batteryTested ? 1 : 0);
}

// The words laptop, convertible, notebook and tablet mean a laptop even with no battery, and
// desktop holds even with one. Matching trims white space but respects case: the padded desktop is
// recognised, while Laptop falls through to the battery, finds none and ends as desktop. Other
// words, such as server, are handled like an absent or blank chassis.
INSTANTIATE_TEST_SUITE_P(Chassis, DeviceKindRule,
    ::testing::Values(KindCase{"LaptopWithoutBattery", QStringLiteral("laptop"), false, DeviceKind::laptop, false},
        KindCase{"Convertible", QStringLiteral("convertible"), false, DeviceKind::laptop, false},
        KindCase{"Notebook", QStringLiteral("notebook"), false, DeviceKind::laptop, false},
        KindCase{"TabletCountsAsLaptop", QStringLiteral("tablet"), false, DeviceKind::laptop, false},
        KindCase{"DesktopWithBattery", QStringLiteral("desktop"), true, DeviceKind::desktop, false},
        KindCase{"PaddedWord", QStringLiteral(" desktop\n"), true, DeviceKind::desktop, false},
        KindCase{"CapitalisedWordMatchesNothing", QStringLiteral("Laptop"), false, DeviceKind::desktop, true},
        KindCase{"ServerWithBattery", QStringLiteral("server"), true, DeviceKind::laptop, true},
        KindCase{"VirtualMachineWithoutBattery", QStringLiteral("vm"), false, DeviceKind::desktop, true},
        KindCase{"AbsentWithBattery", std::nullopt, true, DeviceKind::laptop, true},
        KindCase{"AbsentWithoutBattery", std::nullopt, false, DeviceKind::desktop, true},
        KindCase{"BlankWithBattery", QStringLiteral("  "), true, DeviceKind::laptop, true}),
    [](const auto &entry) { return std::string(entry.param.name); });

struct OsCase {
    const char *name;
    // Raw bytes of the release file; nullopt stands for having no file at all.
    std::optional<QByteArray> release;
    QString expected;
};

void PrintTo(const OsCase &c, std::ostream *os)
{
    *os << c.name;
}

class OsVersionRule : public ::testing::TestWithParam<OsCase> {};

TEST_P(OsVersionRule, NamesTheSystemAndItsVersion)
{
    EXPECT_EQ(DeviceMetadata::osVersion(GetParam().release), GetParam().expected);
}

// The result is NAME, a space and VERSION_ID; PRETTY_NAME has no say, and an empty version leaves
// no trailing space. A missing or empty name becomes Linux while the version is kept. The joined
// text is bounded to 32 scalars: the long name takes 29, the joining space makes 30, so only the
// first two digits of 2024.10 fit.
INSTANTIATE_TEST_SUITE_P(OsRelease, OsVersionRule,
    ::testing::Values(OsCase{"NoFile", std::nullopt, QStringLiteral("Linux")},
        OsCase{"Quoted", QByteArrayLiteral("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                           "VERSION_ID=\"12\"\nID=debian\n"),
            QStringLiteral("Debian GNU/Linux 12")},
        OsCase{"Unquoted", QByteArrayLiteral("NAME=Fedora\nVERSION_ID=40\n"), QStringLiteral("Fedora 40")},
        OsCase{"SingleQuotedWithoutVersion", QByteArrayLiteral("NAME='Arch Linux'\nBUILD_ID=rolling\n"),
            QStringLiteral("Arch Linux")},
        OsCase{"EmptyVersion", QByteArrayLiteral("NAME=\"Gentoo\"\nVERSION_ID=\"\"\n"), QStringLiteral("Gentoo")},
        OsCase{"NoNameDefaultsToLinux", QByteArrayLiteral("VERSION_ID=24.04\n"), QStringLiteral("Linux 24.04")},
        OsCase{"EmptyNameDefaultsToLinux", QByteArrayLiteral("NAME=\"\"\nVERSION_ID=3\n"), QStringLiteral("Linux 3")},
        OsCase{"CommentsAndJunkIgnored",
            QByteArrayLiteral("# NAME=Fake\n\nnot a line\nname=lower\nNAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n"),
            QStringLiteral("Ubuntu 24.04")},
        OsCase{"Escapes", QByteArrayLiteral("NAME=\"Say \\\"Hi\\\" OS\"\nVERSION_ID=1\n"), QStringLiteral("Say \"Hi\" OS 1")},
        OsCase{"ControlsCleaned", QByteArrayLiteral("NAME=\"Deb\tian\"\nVERSION_ID=\"12\r\"\n"), QStringLiteral("Deb ian 12")},
        OsCase{"BoundedToThirtyTwoScalars",
            QByteArrayLiteral("NAME=\"Distribution With A Long Name\"\nVERSION_ID=\"2024.10\"\n"),
            QStringLiteral("Distribution With A Long Name 20")},
        OsCase{"LaterAssignmentWins", QByteArrayLiteral("NAME=Old\nNAME=New\nVERSION_ID=2\n"), QStringLiteral("New 2")}),
    [](const auto &entry) { return std::string(entry.param.name); });

TEST(DeviceRegistrationCompleteness, BoundsEachFieldInItsOwnUnit)
{
    const DeviceRegistration valid{QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), QStringLiteral("Ada"),
        DeviceKind::desktop, QStringLiteral("Debian GNU/Linux 12")};
    // The cases that expect false rest on this: were the baseline incomplete, they would pass
    // whatever field they changed.
    ASSERT_TRUE(valid.isComplete());

    // Works on a copy, so each case differs from the complete registration in one field and
    // changes do not build up between cases.
    const auto with = [&](auto change) {
        DeviceRegistration changed = valid;
        change(changed);
        return changed.isComplete();
    };
    const QString a = QStringLiteral("a");
    // The accepted lengths are 16 to 64 for the identifier, 1 to 60 for the name and 1 to 32 for
    // the version. The combining e keeps the units apart: 31 of them are 31 visible characters but
    // 62 scalars, so that name is refused, while 30 give exactly 60. The tablet kind is accepted
    // here although the chassis word tablet yields laptop above.
    const struct {
        const char *what;
        bool complete;
        bool expected;
    } cases[] = {
        {"identifier of 15", with([&](auto &r) { r.identifier = a.repeated(15); }), false},
        {"identifier of 16", with([&](auto &r) { r.identifier = a.repeated(16); }), true},
        {"identifier of 64", with([&](auto &r) { r.identifier = a.repeated(64); }), true},
        {"identifier of 65", with([&](auto &r) { r.identifier = a.repeated(65); }), false},
        {"identifier of 16 two-scalar characters", with([&](auto &r) { r.identifier = combinedE.repeated(16); }), true},
        {"empty name", with([&](auto &r) { r.name.clear(); }), false},
        {"name of 60 scalars", with([&](auto &r) { r.name = combinedE.repeated(30); }), true},
        {"name of 62 scalars", with([&](auto &r) { r.name = combinedE.repeated(31); }), false},
        {"unknown kind", with([&](auto &r) { r.kind = DeviceKind::unknown; }), false},
        {"tablet kind", with([&](auto &r) { r.kind = DeviceKind::tablet; }), true},
        {"empty version", with([&](auto &r) { r.osVersion.clear(); }), false},
        {"version of 32", with([&](auto &r) { r.osVersion = a.repeated(32); }), true},
        {"version of 33", with([&](auto &r) { r.osVersion = a.repeated(33); }), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.complete, c.expected) << c.what;
}

} // namespace
