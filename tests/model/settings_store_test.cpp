/*
 * The tests run the settings store against real files in a temporary directory and against a
 * storage double whose writes fail. A load tries the current key, then the version 9, 8 and 1
 * keys, and falls back to the defaults. A migrated value is written under the current key before
 * the old key is removed, so a failed write leaves the old value in place. Besides the returned
 * settings, the cases compare the remaining keys and the exact log lines, which show the path a
 * load took.
 */
#include "model/SettingsStore.h"

#include "base/Log.h"
#include "platform/UserDefaults.h"

#include "support/ModelPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace scryline;

namespace {

// Version 10 is the current format and the others are older. The names are written out here
// instead of being taken from the store, so a changed key, which would orphan saved settings,
// fails the tests.
const QString current = QStringLiteral("Scryline.native.settings.v10");
const QString v9 = QStringLiteral("Scryline.native.settings.v9");
const QString v8 = QStringLiteral("Scryline.native.settings.v8");
const QString v1 = QStringLiteral("Scryline.native.settings.v1");

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

AppSettings storedCurrent()
{
    AppSettings settings;
    // Two values differ from the defaults, so a load that wrongly falls back cannot pass for a
    // successful one.
    settings.configured = true;
    settings.preset = Preset::mcq;
    return settings;
}

// Every bounded field outside its bound, as a hand-edited file may hold them.
AppSettings outOfRange()
{
    AppSettings settings;
    settings.dwellSeconds = 5;
    settings.resultSeconds = 0.5;
    settings.backgroundOpacity = 150;
    settings.streamText = true;
    return settings;
}

// The preset is a parameter so that the loaded settings reveal which key they came from when
// several hold usable values.
QJsonObject upgradable(Preset preset)
{
    QJsonObject object = AppSettings::defaults().toJson();
    // The upgrade can fill in these two fields, so the object is incomplete as a current value yet
    // still usable as an older one.
    object.remove("analysisMode");
    object.remove("saveLeetCodeNotes");
    object.insert("preset", rawValue(preset));
    object.insert("sendScreenText", false);
    return object;
}

// This is the expected result of upgrading the object above: the stored false for `sendScreenText`
// becomes `hyperAccurate`, and the missing notes switch takes its default.
AppSettings upgraded(Preset preset)
{
    AppSettings settings;
    settings.preset = preset;
    settings.analysisMode = AnalysisMode::hyperAccurate;
    return settings;
}

QJsonObject version1(bool withCountdown)
{
    QJsonObject object = QJsonDocument::fromJson(R"({
        "configured": true, "paused": false, "activationMode": "corner", "corner": "topRight",
        "hotKey": {"command": true, "option": true, "control": false, "shift": false, "key": "E"},
        "preset": "summary", "customPrompt": "p", "launchAtLogin": true, "cornerSize": 6,
        "dwellSeconds": 0.3, "countdownSeconds": 0.2, "pollSeconds": 0.1, "requestTimeoutSeconds": 20,
        "resultSeconds": 6})")
                             .object();
    // The countdown is a required field of version 1, so leaving it out gives a record that must
    // not migrate.
    if (!withCountdown)
        object.remove("countdownSeconds");
    return object;
}

AppSettings version1Migrated()
{
    // Fields not set here are expected to match the defaults after the migration, including the
    // shortcut. The dwell of 0.5 is 0.3 plus the countdown of 0.2.
    AppSettings settings;
    settings.configured = true;
    settings.corner = ScreenCorner::topRight;
    settings.customPrompt = "p";
    settings.dwellSeconds = 0.5;
    settings.overlayPosition = OverlayPosition::topRight;
    return settings;
}

using Line = LogRecorder::Line;
// The helpers fix the category and level, so comparing whole lines also catches a message logged
// at the wrong level.
Line info(const QString &message) { return {QStringLiteral("settings"), LogLevel::Info, message}; }
Line notice(const QString &message) { return {QStringLiteral("settings"), LogLevel::Default, message}; }
Line error(const QString &message) { return {QStringLiteral("settings"), LogLevel::Error, message}; }

// Runs a scope with the rights of an ordinary user when the tests run as root.
class Unprivileged {
public:
    // The initial state is stored before the switch, because afterwards `geteuid()` no longer
    // tells whether there is anything to restore. A run by an ordinary user changes nothing.
    Unprivileged() : m_wasRoot(geteuid() == 0)
    {
        if (m_wasRoot && seteuid(65534) != 0)
            ADD_FAILURE() << "could not drop privileges";
    }
    // Only the effective user was changed, so the process may still return to root here.
    ~Unprivileged()
    {
        if (m_wasRoot && seteuid(0) != 0)
            ADD_FAILURE() << "could not restore privileges";
    }
    // A copy would restore root when it was destroyed, while the first object was still meant to
    // be in force.
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

private:
    bool m_wasRoot;
};

// Each test gets its own directory, which is deleted with the fixture. The path is worked out on
// every call, so a test can switch to another file by changing `m_fileName`, and the helpers open
// the file through new objects instead of sharing the one the store holds.
class SettingsStoreTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(m_fileName); }
    UserDefaults defaults() const { return UserDefaults(path()); }
    std::shared_ptr<DefaultsStoring> storage() const { return std::make_shared<UserDefaults>(path()); }

    // `ASSERT_TRUE` returns from this helper alone; the calling test is marked as failed but
    // carries on.
    void put(const QString &key, const QVariant &value) { ASSERT_TRUE(defaults().setValue(key, value)); }

    QStringList keys() const
    {
        QStringList all = defaults().keys();
        all.sort();
        return all;
    }

    QByteArray fileContents() const
    {
        QFile file(path());
        // A missing or unreadable file gives the same empty result as an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_fileName = QStringLiteral("settings.conf");
};

} // namespace

TEST_F(SettingsStoreTest, LoadScenarios)
{
    const Line noSettings = info("No valid saved settings; using defaults");
    QJsonObject incomplete = AppSettings::defaults().toJson();
    incomplete.remove("saveLeetCodeNotes");
    QJsonObject badV9 = upgradable(Preset::mcq);
    // No upgrade rule supplies this field, so the version 9 value fails and the search has to go
    // on to version 8.
    badV9.remove("deliveryMode");

    struct Scenario {
        const char *name;
        std::map<QString, QVariant> stored;
        AppSettings expected;
        QStringList keysAfter;
        std::vector<Line> log;
    };
    // The first usable value wins, and just the key it came from is removed: with good version 9
    // and 8 values the latter stays, and a bad version 9 value stays beside the new one. A value
    // stored as text instead of bytes is not accepted, even if its JSON is right. In the logs, the
    // save comes before the migration notice, which reflects the order of the steps.
    const Scenario scenarios[] = {
        {"empty domain", {}, AppSettings::defaults(), {}, {noSettings}},
        {"incomplete current value", {{current, bytes(incomplete)}}, AppSettings::defaults(), {current}, {noSettings}},
        {"text under the current key", {{current, QString::fromUtf8(*storedCurrent().encoded())}},
            AppSettings::defaults(), {current}, {noSettings}},
        {"current and v9", {{current, *storedCurrent().encoded()}, {v9, bytes(upgradable(Preset::custom))}},
            storedCurrent(), {current, v9}, {info("Loaded settings; configured=true paused=false")}},
        {"v9 and v8 upgradable", {{v9, bytes(upgradable(Preset::custom))}, {v8, bytes(upgradable(Preset::mcq))}},
            upgraded(Preset::custom), {current, v8},
            {info("Saved settings; configured=false paused=false"),
                notice("Migrated settings; from=Scryline.native.settings.v9 to=10")}},
        {"bad v9, good v8", {{v9, bytes(badV9)}, {v8, bytes(upgradable(Preset::leetCode))}},
            upgraded(Preset::leetCode), {current, v9},
            {info("Saved settings; configured=false paused=false"),
                notice("Migrated settings; from=Scryline.native.settings.v8 to=10")}},
        {"undecodable current, good v8", {{current, QByteArray("{")}, {v8, bytes(upgradable(Preset::mcq))}},
            upgraded(Preset::mcq), {current},
            {info("Saved settings; configured=false paused=false"),
                notice("Migrated settings; from=Scryline.native.settings.v8 to=10")}},
        {"v1 only", {{v1, bytes(version1(true))}}, version1Migrated(), {current},
            {info("Saved settings; configured=true paused=false"), notice("Migrated legacy settings; to=10")}},
        {"v1 without countdown", {{v1, bytes(version1(false))}}, AppSettings::defaults(), {v1}, {noSettings}},
        {"v1 as text", {{v1, QString::fromUtf8(bytes(version1(true)))}}, AppSettings::defaults(), {v1}, {noSettings}},
        {"stored values load as they are", {{current, *outOfRange().encoded()}}, outOfRange(), {current},
            {info("Loaded settings; configured=false paused=false")}},
    };

    for (const auto &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // The scenarios share one file name, so leftovers from the previous one have to go first.
        QFile::remove(path());
        for (const auto &[key, value] : scenario.stored)
            put(key, value);
        // The recorder starts after the values are stored, so it holds just what the load logs.
        LogRecorder recorder;
        EXPECT_EQ(SettingsStore(storage()).load(), scenario.expected);
        EXPECT_EQ(keys(), scenario.keysAfter);
        EXPECT_EQ(recorder.lines(), scenario.log);
    }
}

// A file edited by hand or damaged may hold any number the JSON reader accepts, under
// the current key or an older one. Every number loads exactly as stored (the readers
// apply the bounds where they use the values) and can be saved again; a number beyond
// a double (1e999) or NaN makes the whole value unreadable, and the defaults follow.
TEST_F(SettingsStoreTest, ExtremeStoredNumbersLoadAsStored)
{
    const QStringList numberKeys{"dwellSeconds", "resultSeconds", "backgroundOpacity", "pollSeconds", "cornerSize",
        "requestTimeoutSeconds"};
    // The value's JSON text with every number written as `number`.
    const auto storedText = [&](QJsonObject object, const char *number) {
        // Zero gives a known text to search for. With a default such as 0.5 left in, replacing
        // `:0` would leave `.5` behind the new number. The text is edited because a JSON object
        // built in memory cannot carry 1e999 or NaN as written.
        for (const QString &key : numberKeys)
            object.insert(key, 0.0);
        QByteArray text = bytes(object);
        for (const QString &key : numberKeys)
            text.replace('"' + key.toUtf8() + "\":0", '"' + key.toUtf8() + "\":" + number);
        return text;
    };
    struct Case {
        const char *number;
        std::optional<double> loaded; // every number, as stored; none: the defaults
    };
    // The limits on dwell and result times do not apply on load, so huge and negative numbers come
    // back as they are. The `-0` row compares equal to 0.0 whatever its sign, and 5e-324 is the
    // smallest positive double, which must not turn into zero.
    const Case cases[] = {
        {"1e300", 1e300},
        {"-1e300", -1e300},
        {"-1", -1.0},
        {"-0", 0.0},
        {"5e-324", 5e-324},
        {"1.5", 1.5},
        {"1e999", std::nullopt},
        {"-1e999", std::nullopt},
        {"NaN", std::nullopt},
    };
    QJsonObject older = upgradable(Preset::summary);
    // Both places matter because one value is decoded directly, while the other goes through the
    // upgrade and is written again.
    const std::pair<QString, QJsonObject> places[] = {{current, AppSettings::defaults().toJson()}, {v9, older}};
    for (const auto &[key, object] : places) {
        for (const Case &c : cases) {
            SCOPED_TRACE((key + QStringLiteral(" holding ") + QString::fromLatin1(c.number)).toStdString());
            QFile::remove(path());
            put(key, storedText(object, c.number));
            SettingsStore store(storage());
            const AppSettings loaded = store.load();
            if (!c.loaded) {
                // With no usable number the whole record is dropped, including the fields that
                // were fine.
                EXPECT_EQ(loaded, AppSettings::defaults());
                continue;
            }
            for (const double number : {loaded.dwellSeconds, loaded.resultSeconds, loaded.backgroundOpacity,
                     loaded.pollSeconds, loaded.cornerSize, loaded.requestTimeoutSeconds})
                EXPECT_EQ(number, *c.loaded);
            // What was loaded is saved again unchanged.
            store.save(loaded);
            // For the version 9 place, this second load reads the current key, as the first one
            // has already moved the value there.
            EXPECT_EQ(store.load(), loaded);
        }
    }
}

TEST_F(SettingsStoreTest, FailedLoadsLeaveTheStoredValueAlone)
{
    QJsonObject incomplete = AppSettings::defaults().toJson();
    incomplete.remove("saveLeetCodeNotes");
    put(current, bytes(incomplete));
    SettingsStore store(storage());
    EXPECT_EQ(store.load(), AppSettings::defaults());
    // The second load shows that falling back did not store anything that a later load would pick
    // up.
    EXPECT_EQ(store.load(), AppSettings::defaults());
    // The bytes are compared, not the decoded settings, so even rewriting the same content in
    // another form would fail.
    EXPECT_EQ(defaults().data(current), bytes(incomplete));

    QFile::remove(path());
    LogRecorder recorder;
    EXPECT_EQ(store.load(), AppSettings::defaults());
    EXPECT_EQ(store.load(), AppSettings::defaults());
    EXPECT_EQ(recorder.messages("settings"), QStringList(2, "No valid saved settings; using defaults"));
    // Loading must not create the file: the defaults are returned without being saved.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SettingsStoreTest, MigratedValueIsReadFromTheCurrentKeyNextTime)
{
    put(v1, bytes(version1(true)));
    SettingsStore store(storage());
    EXPECT_EQ(store.load(), version1Migrated());
    // The recorder starts after the first load, so a second migration or save would show up as an
    // extra line.
    LogRecorder recorder;
    EXPECT_EQ(store.load(), version1Migrated());
    EXPECT_EQ(recorder.lines(), std::vector<Line>{info("Loaded settings; configured=true paused=false")});
}

TEST_F(SettingsStoreTest, SaveLoadAndReset)
{
    SettingsStore store(storage());
    AppSettings settings = outOfRange();
    settings.configured = true;
    settings.paused = true;
    settings.customPrompt = QStringLiteral("Ünïcode — \"quoted\"\nline");
    {
        LogRecorder recorder;
        store.save(settings);
        EXPECT_EQ(recorder.lines(), std::vector<Line>{info("Saved settings; configured=true paused=true")});
    }
    EXPECT_EQ(store.load(), settings);
    // A new store over new storage shows that the value reached the file and is not just
    // remembered by the first store.
    EXPECT_EQ(SettingsStore(storage()).load(), settings);
    EXPECT_EQ(AppSettings::decode(*defaults().data(current)), settings);

    // Reset has to clear older keys too, otherwise the next load would migrate them and bring the
    // old settings back. The unrelated key must survive.
    put(v9, bytes(upgradable(Preset::mcq)));
    put(v1, bytes(version1(true)));
    put("Unrelated", QByteArray("kept"));
    {
        LogRecorder recorder;
        store.reset();
        EXPECT_EQ(recorder.lines(), std::vector<Line>{notice("Reset settings")});
    }
    EXPECT_EQ(keys(), QStringList{"Unrelated"});
    EXPECT_EQ(store.load(), AppSettings::defaults());

    QFile::remove(path());
    LogRecorder recorder;
    // Resetting when nothing is stored still counts as a success and logs the same notice.
    store.reset();
    EXPECT_EQ(recorder.lines(), std::vector<Line>{notice("Reset settings")});
    EXPECT_EQ(keys(), QStringList());
}

TEST_F(SettingsStoreTest, UnencodableValueIsNotWritten)
{
    SettingsStore store(storage());
    store.save(storedCurrent());
    AppSettings broken = storedCurrent();
    // JSON has no way to write NaN, so encoding fails before the storage is touched and the value
    // saved earlier remains.
    broken.dwellSeconds = std::numeric_limits<double>::quiet_NaN();
    LogRecorder recorder;
    store.save(broken);
    EXPECT_EQ(recorder.lines(), std::vector<Line>{error("Could not encode settings")});
    EXPECT_EQ(store.load(), storedCurrent());
}

// Storage whose writes fail while removals work: the one case where only the order of
// the migration's steps keeps the older value.
class WriteFailingStorage final : public DefaultsStoring {
public:
    // The map is public so that a test can seed it and inspect it afterwards without going through
    // the failing write.
    std::map<QString, QByteArray> values;

    std::optional<QByteArray> data(const QString &key) const override
    {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<QByteArray>(found->second);
    }
    // The write reports failure and leaves the map alone, so an old value can disappear only
    // through `remove`.
    bool setData(const QString &, const QByteArray &) override { return false; }
    bool remove(const QString &key) override
    {
        values.erase(key);
        return true;
    }
};

TEST(SettingsStoreMigration, ALegacyValueIsRemovedOnlyAfterTheNewOneIsWritten)
{
    struct Legacy {
        QString key;
        QByteArray stored;
        AppSettings expected;
    };
    const Legacy legacies[] = {
        {v9, bytes(upgradable(Preset::custom)), upgraded(Preset::custom)},
        {v8, bytes(upgradable(Preset::mcq)), upgraded(Preset::mcq)},
        {v1, bytes(version1(true)), version1Migrated()},
    };
    for (const Legacy &legacy : legacies) {
        SCOPED_TRACE(legacy.key.toStdString());
        // The test keeps its own shared pointer, because the store in the `load` line is a
        // temporary and the map is examined after it is gone.
        auto storage = std::make_shared<WriteFailingStorage>();
        storage->values[legacy.key] = legacy.stored;
        LogRecorder recorder;
        // The migrated settings are returned even though they could not be stored, so the user's
        // choices still apply for this run.
        EXPECT_EQ(SettingsStore(storage).load(), legacy.expected);
        EXPECT_EQ(storage->values, (std::map<QString, QByteArray>{{legacy.key, legacy.stored}})) << "the older value is gone";
        // The absence of a migration notice matters as well: it belongs to a completed move, and a
        // later load has to try again.
        EXPECT_EQ(recorder.lines(), std::vector<Line>{error("Could not write settings")});
    }
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheLegacyValue)
{
    struct rlimit unlimited {};
    // The limit in force at the start is kept so that the full-disk case can put it back.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    // The optional lets one function drop the rights and another restore them, with the load
    // running in between.
    std::optional<Unprivileged> unprivileged;
    struct Failure {
        const char *name;
        std::function<void()> begin;
        std::function<void()> end;
    };
    const Failure failures[] = {
        {"read-only file",
            [&] {
                QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
                // A temporary directory is open to its owner alone, so others need read and search
                // rights here to reach the file after the switch of user.
                QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
                // File permissions bind an ordinary user only.
                unprivileged.emplace();
            },
            [&] {
                // The rights come back first, because changing the mode of a file takes its owner
                // or root.
                unprivileged.reset();
                QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
            }},
        {"full disk",
            [&] {
                // The file may not grow, whoever writes it.
                std::signal(SIGXFSZ, SIG_IGN);
                // Going over the file size limit raises `SIGXFSZ`, which ends the process by
                // default. With the signal ignored, the write returns an error instead.
                struct rlimit limited = unlimited;
                // The limit is the file's present size, so anything that would make the file
                // longer fails. Just the soft limit is lowered, which an ordinary process may
                // raise again.
                limited.rlim_cur = rlim_t(QFileInfo(path()).size());
                setrlimit(RLIMIT_FSIZE, &limited);
            },
            [&] {
                setrlimit(RLIMIT_FSIZE, &unlimited);
                std::signal(SIGXFSZ, SIG_DFL);
            }},
    };
    struct Legacy {
        QString key;
        QByteArray stored;
        AppSettings expected;
    };
    const Legacy legacies[] = {
        {v9, bytes(upgradable(Preset::custom)), upgraded(Preset::custom)},
        {v1, bytes(version1(true)), version1Migrated()},
    };
    for (const auto &failure : failures) {
        for (const auto &legacy : legacies) {
            SCOPED_TRACE(::testing::Message() << failure.name << ", " << legacy.key.toStdString());
            // A file of its own: a write that failed stays pending for its file,
            // and the process retries it on the next access.
            m_fileName = QString::fromUtf8(failure.name) + legacy.key + QStringLiteral(".conf");
            put(legacy.key, legacy.stored);
            // The snapshot is taken after the old value is stored and before the failure begins,
            // so it is the state that has to survive.
            const QByteArray before = fileContents();

            failure.begin();
            LogRecorder recorder;
            const AppSettings loaded = SettingsStore(storage()).load();
            const std::vector<Line> lines = recorder.lines();
            // The failure conditions hold for the whole process and would also affect what the
            // checks read and print, so they end before the first check. The log lines are copied
            // out beforehand for the same reason.
            failure.end();

            EXPECT_EQ(loaded, legacy.expected);
            EXPECT_EQ(lines, std::vector<Line>{error("Could not write settings")});
            // Comparing the whole file shows that the old value is still there and that no partial
            // new value was left behind.
            EXPECT_EQ(fileContents(), before);
        }
    }
}
