/*
 * Pins down log output to the exact text: the category and level of a line, how formatLogMessage
 * escapes and bounds it, and how logText keeps outside text inside one value. Tests that write
 * through the log functions read the result back from a LogRecorder, while the table tests call
 * the formatter directly. fieldsOf splits a finished line again as a reader would, which shows
 * whether an input added or removed a field. The last test starts this same program as a child
 * process to see the effect of different logging rules.
 */
#include "base/Log.h"
#include "base/LogText.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <thread>

using namespace scryline;

TEST(Log, CategoriesCarryTheSubsystemName)
{
    // The pairs hold references because a QLoggingCategory cannot be copied.
    const std::pair<const QLoggingCategory &, const char *> cases[] = {
        {ScrylineLog::lifecycle(), "com.vellmar.Scryline.lifecycle"},
        {ScrylineLog::settings(), "com.vellmar.Scryline.settings"},
        {ScrylineLog::trigger(), "com.vellmar.Scryline.trigger"},
        {ScrylineLog::capture(), "com.vellmar.Scryline.capture"},
        {ScrylineLog::network(), "com.vellmar.Scryline.network"},
        {ScrylineLog::overlay(), "com.vellmar.Scryline.overlay"},
        {ScrylineLog::timing(), "com.vellmar.Scryline.timing"},
    };
    for (const auto &[category, name] : cases)
        EXPECT_STREQ(category.categoryName(), name);
}

TEST(Log, FirstUseFromTwoThreadsYieldsOneCategory)
{
    // Each thread writes its own element and both are joined before the comparison, so the array
    // needs no lock. Comparing addresses shows that both threads got the same object, not just an
    // equal name.
    const QLoggingCategory *seen[2] = {};
    std::thread a([&] { seen[0] = &ScrylineLog::overlay(); });
    std::thread b([&] { seen[1] = &ScrylineLog::overlay(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(Log, RecorderCapturesExactLinesWhileItLives)
{
    // Written before the recorder exists, so it must be missing from the expected lines.
    logInfo(ScrylineLog::capture(), QStringLiteral("Before recording"));
    std::vector<LogRecorder::Line> lines;
    {
        LogRecorder recorder;
        logDefault(ScrylineLog::capture(), QStringLiteral("Capture configured; scale=") + logFloat(2) + QStringLiteral(" cropped=") + logBool(true));
        logError(ScrylineLog::network(), QStringLiteral("Request failed; status=500"));
        // The recorder is expected to hold this line too, although debug output is off without
        // logging rules, as the last test shows. Recording therefore does not depend on the level
        // being enabled.
        logDebug(ScrylineLog::capture(), QStringLiteral("Detail"));
        // Copied out while the recorder is alive, since the full comparison comes after its end.
        // messages() in the next line selects by the short category name and gives the text
        // without the level.
        lines = recorder.lines();
        EXPECT_EQ(recorder.messages(QStringLiteral("network")), QStringList{QStringLiteral("Request failed; status=500")});
    }
    const std::vector<LogRecorder::Line> expected = {
        {QStringLiteral("capture"), LogLevel::Default, QStringLiteral("Capture configured; scale=2.000000 cropped=true")},
        {QStringLiteral("network"), LogLevel::Error, QStringLiteral("Request failed; status=500")},
        {QStringLiteral("capture"), LogLevel::Debug, QStringLiteral("Detail")},
    };
    EXPECT_EQ(lines, expected);
}

TEST(Log, FieldValuesAreWrittenEscapedAndBounded)
{
    struct Case {
        const char *name;
        QString message;
        QString written;
    };
    // x128 fills the limit exactly. In a cut value the ellipsis takes one place of the limit
    // itself, so one x fewer remains in front of it.
    const QString x128(maximumLogValueLength, QLatin1Char('x'));
    const QString cut = QString(maximumLogValueLength - 1, QLatin1Char('x')) + QChar(0x2026);
    QString manyFields = QStringLiteral("Lots; ");
    QString firstFields = manyFields;
    // Builds three fields more than the limit, and beside them the prefix that should survive.
    // Both %1 markers take the same number, giving f0=0, f1=1 and so on. The first field gets no
    // space in front because the sentence already ends in one.
    for (int i = 0; i < maximumLogFields + 3; ++i) {
        const QString field = QStringLiteral("f%1=%1").arg(i);
        manyFields += (i ? QStringLiteral(" ") : QString()) + field;
        if (i < maximumLogFields)
            firstFields += (i ? QStringLiteral(" ") : QString()) + field;
    }
    // Limits apply to the text after escaping. A hundred line breaks become two characters each,
    // and 63 of them plus the ellipsis make 127; a 64th would leave no room for the ellipsis
    // within 128. The emoji takes two UTF-16 units where one is left, so it is dropped whole and
    // that value ends one short of the limit. A clause after a semicolon counts as sentence text
    // unless it has the form name=.
    const std::vector<Case> cases = {
        {"fixed sentence", QStringLiteral("Analysis completed"), QStringLiteral("Analysis completed")},
        {"clauses and our own fields",
            QStringLiteral("Chrome crop skipped; it would remove too much area; keptPercent=12 scale=2.000000"),
            QStringLiteral("Chrome crop skipped; it would remove too much area; keptPercent=12 scale=2.000000")},
        {"ordinary identifiers", QStringLiteral("Analysis response received; requestID=req-7f3a_9 kind=choice"),
            QStringLiteral("Analysis response received; requestID=req-7f3a_9 kind=choice")},
        {"value with spaces and letters of any script",
            QStringLiteral("Registered; name=Ada’s Büro 💻 kind=laptop"),
            QStringLiteral("Registered; name=Ada’s Büro 💻 kind=laptop")},
        {"line breaks", QStringLiteral("Received; requestID=a\nScryline launched\r\n kind=text"),
            QStringLiteral("Received; requestID=a\\nScryline launched\\r\\n kind=text")},
        {"tab, bidi override, line separator, zero-width space and a tag character",
            QStringLiteral("Received; id=a\tb") + QChar(0x202E) + QChar(0x2028) + QChar(0x200B) + QChar(0xDB40)
                + QChar(0xDC41) + QStringLiteral("c"),
            QStringLiteral("Received; id=a\\tb\\u202E\\u2028\\u200B\\U000E0041c")},
        {"control characters in the sentence too", QStringLiteral("Odd\nsentence"),
            QStringLiteral("Odd\\nsentence")},
        {"value at the limit", QStringLiteral("Received; id=") + x128 + QStringLiteral(" kind=text"),
            QStringLiteral("Received; id=") + x128 + QStringLiteral(" kind=text")},
        {"value one over the limit", QStringLiteral("Received; id=x") + x128 + QStringLiteral(" kind=text"),
            QStringLiteral("Received; id=") + cut + QStringLiteral(" kind=text")},
        {"escapes count towards the limit", QStringLiteral("Received; id=") + QString(100, QLatin1Char('\n')),
            QStringLiteral("Received; id=") + QStringLiteral("\\n").repeated(63) + QChar(0x2026)},
        {"a cut never splits a character",
            QStringLiteral("Received; id=") + QString(maximumLogValueLength - 2, QLatin1Char('x'))
                + QStringLiteral("😀yz"),
            QStringLiteral("Received; id=") + QString(maximumLogValueLength - 2, QLatin1Char('x')) + QChar(0x2026)},
        {"too many fields", manyFields, firstFields + QStringLiteral(" ") + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatLogMessage(c.message), c.written);
    }
}

namespace {

// The line's fields as a reader splits them: they begin at the first "; name=" and
// each one at " name=", `name` an ASCII identifier.
std::vector<std::pair<QString, QString>> fieldsOf(const QString &line)
{
    // The equals sign must follow the identifier directly, so an escaped one, as in kind\=forged,
    // does not start a field.
    static const QRegularExpression start(QStringLiteral("(?:^|; | )([A-Za-z][A-Za-z0-9_]*)="));
    // Scanning begins at the first "; name=", so a similar pattern earlier in the sentence is not
    // taken for a field. A line without one gives an empty list.
    const qsizetype fieldsAt = line.indexOf(QRegularExpression(QStringLiteral("; [A-Za-z][A-Za-z0-9_]*=")));
    std::vector<std::pair<QString, QString>> fields;
    if (fieldsAt < 0)
        return fields;
    std::vector<QRegularExpressionMatch> starts;
    for (auto it = start.globalMatch(line, fieldsAt); it.hasNext();)
        starts.push_back(it.next());
    for (size_t i = 0; i < starts.size(); ++i) {
        const qsizetype valueAt = starts[i].capturedEnd();
        // A value runs up to the next match, which includes the separating space, and the last
        // value takes the rest of the line. Values may therefore contain spaces.
        const qsizetype valueEnd = i + 1 < starts.size() ? starts[i + 1].capturedStart() : line.size();
        fields.emplace_back(starts[i].captured(1), line.mid(valueAt, valueEnd - valueAt));
    }
    return fields;
}

} // namespace

// Text from outside reads as exactly one value, whatever it holds: the line has the
// fields the code wrote, in its order, and the field after the outside value is
// always there, however many fields the value pretends to carry.
TEST(Log, OutsideTextCannotForgeOrCrowdOutFields)
{
    // Twice as many pretend fields as a line may hold: if they counted, the limit would be used up
    // before kind=text and that field would be lost.
    QString flood;
    for (int i = 0; i < 2 * maximumLogFields; ++i)
        flood += QStringLiteral(" f%1=%1").arg(i);
    struct Case {
        const char *name;
        QString outside;
        QString written; // the request ID as written; empty: only its fields are checked
    };
    // Backslashes are escaped as well as separators. The outside text \= comes out as \\\=, a
    // doubled backslash followed by an escaped equals sign, so a backslash sent from outside
    // cannot cancel the one that logText adds.
    const Case cases[] = {
        {"a forged field", QStringLiteral("x; requestID=forged"), QStringLiteral("x\\; requestID\\=forged")},
        {"a forged later field", QStringLiteral("x kind=forged"), QStringLiteral("x kind\\=forged")},
        {"a forged field after a line break", QStringLiteral("x\nkind=forged"), QStringLiteral("x\\nkind\\=forged")},
        {"a backslash before the equals sign", QStringLiteral("x\\ kind\\=forged"),
            QStringLiteral("x\\\\ kind\\\\\\=forged")},
        {"only separators", QStringLiteral("; ; ="), QStringLiteral("\\; \\; \\=")},
        {"an empty value", QString(), QString()},
        {"a flood of fields", QStringLiteral("x") + flood, QString()},
        {"a flood of fields at the start", flood.mid(1), QString()},
        {"a long value cut inside its escapes", QString(maximumLogValueLength, QLatin1Char('=')), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the outside part goes through logText. The equals signs in the literals must stay
        // bare, or they would no longer mark fields.
        const QString line = formatLogMessage(
            QStringLiteral("Analysis response received; requestID=") + logText(c.outside) + QStringLiteral(" kind=text"));
        const auto fields = fieldsOf(line);
        // An assertion that stops the test, because the lines below index both fields.
        ASSERT_EQ(fields.size(), 2u) << line.toStdString();
        EXPECT_EQ(fields[0].first, QStringLiteral("requestID"));
        EXPECT_EQ(fields[1], std::pair(QStringLiteral("kind"), QStringLiteral("text")));
        if (!c.written.isEmpty()) {
            EXPECT_EQ(fields[0].second, c.written);
        }
        // A cut value never ends on half an escape, which would read as an escaped "…".
        const QString value = fields[0].second;
        // Counts the backslashes directly before a closing ellipsis. An even count means whole
        // pairs, while an odd one leaves a backslash that would attach to the ellipsis. The bound
        // keeps the index from going below zero: for a value of 5 characters the last index read
        // is 0, at a count of 3.
        qsizetype backslashes = 0;
        while (value.endsWith(QChar(0x2026)) && backslashes < value.size() - 1
               && value[value.size() - 2 - backslashes] == u'\\')
            ++backslashes;
        EXPECT_EQ(backslashes % 2, 0) << value.toStdString();
    }
    // Our own identifiers and numbers pass unchanged.
    EXPECT_EQ(logText(QStringLiteral("req-7f3a_9 cmd+alt+E 1.2.0")), QStringLiteral("req-7f3a_9 cmd+alt+E 1.2.0"));
}

TEST(Log, RecorderSeesTheLineAsItIsWritten)
{
    LogRecorder recorder;
    logDefault(ScrylineLog::network(),
        QStringLiteral("Analysis response received; requestID=r\nforged") + QString(100 * 1024, QLatin1Char('x'))
            + QStringLiteral(" kind=text"));
    // The start of the value, r\nforged, is 9 characters as written, with the line break counted
    // as two. Together with the ellipsis that makes 10, which leaves the limit minus 10 for the x
    // characters. The field after the cut value survives.
    EXPECT_EQ(recorder.messages(QStringLiteral("network")),
        QStringList{QStringLiteral("Analysis response received; requestID=r\\nforged")
            + QString(maximumLogValueLength - 10, QLatin1Char('x')) + QChar(0x2026) + QStringLiteral(" kind=text")});
}

namespace {

// The order matters: the child process prints its lines in this order and the parent builds its
// expected list from the same array.
const QLoggingCategory *const everyCategory[] = {
    &ScrylineLog::lifecycle(), &ScrylineLog::settings(), &ScrylineLog::trigger(), &ScrylineLog::capture(),
    &ScrylineLog::network(),   &ScrylineLog::overlay(),  &ScrylineLog::timing(),
};

} // namespace

TEST(Log, DebugIsOffUnlessTheLoggingRulesTurnItOn)
{
    // The rules are read once, when the toolkit starts: each case is this test again
    // in a fresh process, which reports the levels its categories pass.
    if (qEnvironmentVariableIsSet("SCRYLINE_LOG_LEVELS_CHILD")) {
        for (const QLoggingCategory *category : everyCategory) {
            std::printf("%s debug=%d info=%d warning=%d critical=%d\n", category->categoryName(),
                        category->isDebugEnabled(), category->isInfoEnabled(), category->isWarningEnabled(),
                        category->isCriticalEnabled());
        }
        // Without this return the child would go on to start children of its own.
        return;
    }
    const auto levels = [](const QString &rules) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SCRYLINE_LOG_LEVELS_CHILD"), QStringLiteral("1"));
        // A null string stands for no rules at all. The variable is then removed, so that rules
        // set in the surrounding environment do not reach the child.
        if (rules.isNull())
            env.remove(QStringLiteral("QT_LOGGING_RULES"));
        else
            env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        QProcess child;
        child.setProcessEnvironment(env);
        // The filter repeats this test's own name and must change with it. Otherwise the child
        // would not run this test and would print no level lines.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Log.DebugIsOffUnlessTheLoggingRulesTurnItOn")});
        child.waitForFinished(30000);
        QStringList lines;
        // GoogleTest's progress messages share standard output with the level lines, so only lines
        // with the category prefix are kept. A child that does not start yields an empty list,
        // which fails the comparison.
        for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("com.vellmar.Scryline.")))
                lines << line;
        }
        return lines;
    };
    // Without `only`, the debug flag applies to each category; with it, just the named one has
    // debug on. The other levels are expected to be on throughout, as the rules used here change
    // nothing but debug.
    const auto expected = [](bool debug, const char *only = nullptr) {
        QStringList lines;
        for (const QLoggingCategory *category : everyCategory) {
            const bool on = debug && (!only || qstrcmp(category->categoryName(), only) == 0);
            lines << QStringLiteral("%1 debug=%2 info=1 warning=1 critical=1")
                         .arg(QString::fromLatin1(category->categoryName()))
                         .arg(on ? 1 : 0);
        }
        return lines;
    };
    EXPECT_EQ(levels(QString()), expected(false));
    EXPECT_EQ(levels(QStringLiteral("com.vellmar.Scryline.*.debug=true")), expected(true));
    EXPECT_EQ(levels(QStringLiteral("com.vellmar.Scryline.capture.debug=true")),
              expected(true, "com.vellmar.Scryline.capture"));
}
