#include "base/Log.h"

#include <gtest/gtest.h>

#include <thread>

using namespace scryline;

TEST(Log, CategoriesCarryTheSubsystemName)
{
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
    const QLoggingCategory *seen[2] = {};
    std::thread a([&] { seen[0] = &ScrylineLog::overlay(); });
    std::thread b([&] { seen[1] = &ScrylineLog::overlay(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(Log, RecorderCapturesExactLinesWhileItLives)
{
    logInfo(ScrylineLog::capture(), QStringLiteral("Before recording"));
    std::vector<LogRecorder::Line> lines;
    {
        LogRecorder recorder;
        logDefault(ScrylineLog::capture(), QStringLiteral("Capture configured; scale=") + logFloat(2) + QStringLiteral(" cropped=") + logBool(true));
        logError(ScrylineLog::network(), QStringLiteral("Request failed; status=500"));
        logDebug(ScrylineLog::capture(), QStringLiteral("Detail"));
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
