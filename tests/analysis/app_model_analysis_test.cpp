#include "analysis/AppModel.h"

#include "account/AuthenticationError.h"
#include "base/Log.h"
#include "support/AnalysisRunFakes.h"
#include "support/AppModelFakes.h"
#include "support/Async.h"
#include "support/FakeWindowHider.h"
#include "support/FakeNotesService.h"
#include "overlay/NotesStatusViews.h"
#include "overlay/OverlayCaptureHiding.h"
#include "overlay/OverlayTexts.h"
#include "overlay/OverlayWidgets.h"
#include "overlay/ResultFooter.h"
#include "overlay/ResultOverlayView.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

AppSettings runSettings()
{
    AppSettings settings = AppSettings::defaults();
    settings.configured = true;
    settings.preset = Preset::mcq;
    settings.analysisMode = AnalysisMode::hyperPrivate;
    settings.deliveryMode = DeliveryMode::both;
    settings.showProcessingOverlay = true;
    return settings;
}

// A transcript of `chars` letters read at `confidence`, that took the recogniser 17 ms.
ScreenText transcript(const QString &text, double confidence)
{
    ScreenText screenText;
    screenText.text = text;
    screenText.textSignals = ScreenTextSignals{text.size(), confidence, 0.2, 0.1};
    screenText.durationMS = 17;
    return screenText;
}

ScreenText letters(int count, double confidence)
{
    return transcript(QString(count, QLatin1Char('a')), confidence);
}

const QString incomplete = QStringLiteral("Analysis ignored because setup is incomplete");
const QString pausedLine = QStringLiteral("Analysis ignored because Scryline is paused");
const QString blocked = QStringLiteral("Analysis blocked because authentication is required");
const QString started = QStringLiteral("Analysis started; display=7 preset=mcq");
const QString completed = QStringLiteral("Analysis completed");
const QString failedAuth = QStringLiteral("Operation failed; errorType=AuthenticationError");

// A model over the run's scripted services; everything else comes from AppModelFakes
// (signed in, display 7 under the pointer).
class AnalysisRunTest : public ::testing::Test {
protected:
    LogRecorder recorder;
    test::AppModelFakes fakes;
    std::shared_ptr<test::ScriptedCapture> capture = std::make_shared<test::ScriptedCapture>(fakes.clock);
    std::shared_ptr<test::ScriptedExtractor> extractor = std::make_shared<test::ScriptedExtractor>(fakes.clock);
    std::shared_ptr<test::ScriptedEncoder> encoder = std::make_shared<test::ScriptedEncoder>(fakes.clock);
    std::shared_ptr<test::ScriptedAnalysisService> service = std::make_shared<test::ScriptedAnalysisService>(fakes.clock);
    std::shared_ptr<test::ScriptedNotifications> notifications =
        std::make_shared<test::ScriptedNotifications>(fakes.clock);
    std::shared_ptr<test::FakeNotesService> notes = std::make_shared<test::FakeNotesService>(fakes.clock);
    std::unique_ptr<AppModel> model;
    // The windows a run's head takes off the screen until its frame is taken; none by
    // default.
    std::shared_ptr<CaptureWindowHiding> captureWindows;

    void TearDown() override
    {
        // Panels close with deleteLater; delete them while the clock their countdown
        // reads still exists.
        model.reset();
        fakes.overlays->invalidate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void makeModel(const AppSettings &settings = runSettings(),
        std::shared_ptr<AuthenticationCoordinator> authentication = nullptr)
    {
        fakes.store->stored = settings;
        AppModel::Services services = fakes.services();
        services.captureService = capture;
        services.captureWindows = captureWindows;
        services.textExtractor = extractor;
        services.imageReducer = encoder;
        services.analysisService = service;
        services.notificationService = notifications;
        services.notesService = notes;
        if (authentication) {
            fakes.authentication = authentication;
            services.authentication = authentication;
        }
        model = std::make_unique<AppModel>(services, AppHostMode::unitTesting());
        model->setConfigurationWindow(fakes.window);
    }

    // Lets the posted token task and run (and whatever they post) run.
    static void drain()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    void trigger(DisplayID displayID = 7)
    {
        model->analyze(displayID);
        drain();
    }

    void advance(Duration by)
    {
        fakes.clock.advance(by);
        drain();
    }

    QStringList messages(const char *category) const { return recorder.messages(QString::fromLatin1(category)); }
    bool logged(const QString &message) const { return recorder.allMessages().contains(message); }
    int count(const QString &message) const { return int(recorder.allMessages().count(message)); }

    // The text the result slot last announced ("Error: …", "Answer: …").
    QString lastAnnouncement() const
    {
        return fakes.announcer->announcements.empty() ? QString() : fakes.announcer->announcements.back().text;
    }
    // The texts of an account card.
    static QStringList cardTexts(QWidget *card)
    {
        QStringList texts;
        for (const FittedLabel *label : card->findChildren<FittedLabel *>())
            texts.append(label->text());
        return texts;
    }
    bool errorShown(const QString &message) const
    {
        return fakes.overlays->resultPanel() != nullptr && lastAnnouncement().endsWith(QStringLiteral(": ") + message);
    }
};

// --- The happy path -------------------------------------------------------------

TEST_F(AnalysisRunTest, TriggerRunsCaptureReadingEncodingRequestAndOutcome)
{
    extractor->outcome = letters(60, 0.9);
    // The window manager's bars found with the frame go to the reading with it.
    const std::vector<WindowTitleBar> bars{{QStringLiteral("Notes"), {QRectF(0.1, 0.2, 0.5, 0.03)}}};
    capture->titleBars = bars;
    makeModel();

    model->analyze(7);
    // Nothing moves before the event loop turns: the token is fetched in a task.
    EXPECT_EQ(model->state(), AnalysisState::idle);
    EXPECT_TRUE(capture->displays.empty());
    drain();

    ASSERT_EQ(capture->displays, std::vector<DisplayID>{7});
    EXPECT_EQ(capture->crops, std::vector<bool>{true});
    EXPECT_EQ(extractor->calls, 1);
    EXPECT_EQ(extractor->scales, std::vector<double>{2.0});
    EXPECT_EQ(extractor->titleBars, std::vector<std::vector<WindowTitleBar>>{bars});
    EXPECT_EQ(encoder->longEdges, std::vector<int>{1024});
    EXPECT_EQ(encoder->qualities, std::vector<double>{0.7});
    ASSERT_EQ(service->requests.size(), 1u);
    const auto &request = service->requests.front();
    EXPECT_EQ(request.accessToken, QStringLiteral("access-seed"));
    EXPECT_EQ(request.settings, runSettings());
    EXPECT_EQ(request.payload.screenText, QString(60, QLatin1Char('a')));
    EXPECT_FALSE(request.payload.jpeg.has_value());

    ASSERT_TRUE(model->lastAnalysis().has_value());
    EXPECT_EQ(model->lastAnalysis()->text, QStringLiteral("B"));
    EXPECT_EQ(model->lastAnalysis()->kind, ResultKind::choice);
    EXPECT_EQ(model->lastAnalysis()->completedAt, fakes.clock.currentDateTime());
    EXPECT_EQ(model->lastResult(), QStringLiteral("B"));
    EXPECT_EQ(model->state(), AnalysisState::idle);
    EXPECT_EQ(fakes.overlays->workingPanel(), nullptr);
    EXPECT_NE(fakes.overlays->resultPanel(), nullptr);
    EXPECT_EQ(fakes.pasteboard->contents[QString::fromLatin1(plainTextPasteboardType)], QStringLiteral("B"));

    EXPECT_EQ(messages("lifecycle"),
        (QStringList{QStringLiteral("App model initialized"), QStringLiteral("Analysis started; display=7 preset=mcq"),
            QStringLiteral("Analysis completed")}));
    EXPECT_EQ(messages("network"),
        (QStringList{QStringLiteral("Sending analysis request"),
            QStringLiteral("Analysis response received; requestID=req-1 kind=choice")}));
    EXPECT_EQ(messages("capture"),
        QStringList{QStringLiteral("Capture completed; mode=hyperPrivate pixelWidth=1024 pixelHeight=614 "
                                   "jpegBytesBucket=16384 screenTextCharsBucket=0 sendsImage=false sendsText=true "
                                   "ocrFallback=false captureMS=0 ocrMS=17 encodeMS=0")});
    EXPECT_TRUE(messages("timing").contains(
        QStringLiteral("Analysis timing; captureMS=0 ocrMS=17 encodeMS=0 networkMS=0 totalMS=0 inputMode=text "
                       "screenTextCharsBucket=0 imagePixelWidth=0 imagePixelHeight=0 ocrFallback=false "
                       "sloExceeded=false")));
}

TEST_F(AnalysisRunTest, RequestIdFromTheServiceIsLoggedAsOneBoundedEscapedLine)
{
    // A line break would start a forged line of its own; the service may send up to
    // the whole size of an answer.
    AnalyzeResponse answer = std::get<AnalyzeResponse>(service->reply);
    answer.requestID = QStringLiteral("req-1\nScryline launched") + QString(100 * 1024, QLatin1Char('x'));
    service->reply = answer;
    makeModel();
    trigger();

    const QString written = QStringLiteral("Analysis response received; requestID=req-1\\nScryline launched")
        + QString(maximumLogValueLength - 1 - 24, QLatin1Char('x')) + QChar(0x2026) + QStringLiteral(" kind=choice");
    EXPECT_EQ(messages("network"), (QStringList{QStringLiteral("Sending analysis request"), written}));
    EXPECT_EQ(count(completed), 1);
}

TEST_F(AnalysisRunTest, RequestIdFromTheServiceCannotForgeFields)
{
    AnalyzeResponse answer = std::get<AnalyzeResponse>(service->reply);
    answer.requestID = QStringLiteral("x; requestID=forged kind=text");
    service->reply = answer;
    makeModel();
    trigger();

    EXPECT_EQ(messages("network"),
        (QStringList{QStringLiteral("Sending analysis request"),
            QStringLiteral("Analysis response received; requestID=x\\; requestID\\=forged kind\\=text kind=choice")}));
    EXPECT_EQ(count(completed), 1);
}

TEST_F(AnalysisRunTest, StateIsCapturingWithTheWorkingOverlayThenAnalyzing)
{
    capture->latency = 100ms;
    service->latency = 1s;
    makeModel();
    std::vector<AnalysisState> states;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] { states.push_back(model->state()); });

    trigger();
    EXPECT_EQ(model->state(), AnalysisState::capturing);
    EXPECT_NE(fakes.overlays->workingPanel(), nullptr);
    advance(100ms);
    EXPECT_EQ(model->state(), AnalysisState::analyzing);
    advance(1s);
    EXPECT_EQ(states, (std::vector<AnalysisState>{AnalysisState::capturing, AnalysisState::analyzing,
                          AnalysisState::showingResult, AnalysisState::idle}));
}

// X11 cannot leave our windows out of the frame: the head of a run takes them off the
// screen before it closes an overlay or shows one, and what it shows appears once the
// run's frame is taken, or with the overlay its failure shows.
TEST_F(AnalysisRunTest, TheWorkingOverlayAppearsOnceTheRunsFrameIsTaken)
{
    for (const bool captureFails : {false, true}) {
        SCOPED_TRACE(captureFails);
        QStringList events;
        captureWindows = std::make_shared<OverlayCaptureHiding>(
            fakes.overlays.get(), std::make_shared<test::FakeWindowHider>(events), 0ms, fakes.clock);
        capture->latency = 100ms;
        if (captureFails)
            capture->failure = ScrylineError::captureFailed();
        service->latency = 1s;
        makeModel();
        // The answer of an earlier run is up.
        fakes.overlays->showError(QStringLiteral("earlier"), 7, runSettings());
        QPointer<QWidget> earlier = fakes.overlays->resultPanel();
        ASSERT_TRUE(earlier && earlier->isVisible());

        trigger();
        EXPECT_EQ(events, QStringList{QStringLiteral("hide")});
        // Taken off the screen, beyond its top-left corner, and closed; it stays mapped
        // there until the frame is taken (a compositor would fade it out in its place).
        EXPECT_TRUE(!earlier || !earlier->isVisible()
            || (earlier->geometry().right() < 0 && earlier->geometry().bottom() < 0));
        ASSERT_NE(fakes.overlays->workingPanel(), nullptr);
        EXPECT_FALSE(fakes.overlays->workingPanel()->isVisible()) << "on the screen before the frame was taken";

        advance(100ms);
        EXPECT_EQ(events, (QStringList{QStringLiteral("hide"), QStringLiteral("show")}));
        EXPECT_TRUE(!earlier || !earlier->isVisible()) << "the closed answer came back";
        if (captureFails) {
            EXPECT_EQ(fakes.overlays->workingPanel(), nullptr);
            ASSERT_NE(fakes.overlays->resultPanel(), nullptr);
            EXPECT_TRUE(fakes.overlays->resultPanel()->isVisible());
        } else {
            ASSERT_NE(fakes.overlays->workingPanel(), nullptr);
            EXPECT_TRUE(fakes.overlays->workingPanel()->isVisible());
        }
        model.reset();
        fakes.overlays->clearAll();
    }
}

// What the last run left up (its answer, or its working overlay while it still runs)
// leaves the screen with the rest of our windows, so that the capture follows the
// repaint of the page it covered. Closed before, it would already be gone when the
// windows are taken away, and the frame would not wait for the page below it.
TEST_F(AnalysisRunTest, WhatTheLastRunLeftUpIsStillThereWhenTheHeadTakesOurWindowsAway)
{
    struct Case {
        const char *name;
        std::function<QPointer<QWidget>()> leaveUp;
    };
    const Case cases[] = {
        {"an answer",
            [this] {
                fakes.overlays->showError(QStringLiteral("earlier"), 7, runSettings());
                return QPointer<QWidget>(fakes.overlays->resultPanel());
            }},
        {"a run still working",
            [this] {
                trigger();
                advance(100ms);
                return QPointer<QWidget>(fakes.overlays->workingPanel());
            }},
    };
    // Outlive every case: a capture still under way when a case ends gives the windows
    // back later.
    QStringList events;
    QPointer<QWidget> earlier;
    std::vector<bool> earlierUpAtHiding;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        captureWindows = std::make_shared<test::FakeWindowHider>(
            events, [&] { earlierUpAtHiding.push_back(earlier && earlier->isVisible()); });
        capture->latency = 100ms;
        service->latency = 1s;
        makeModel();
        earlier = each.leaveUp();
        ASSERT_TRUE(earlier && earlier->isVisible());
        earlierUpAtHiding.clear();

        trigger();
        EXPECT_EQ(earlierUpAtHiding, std::vector<bool>{true}) << "closed before our windows were taken away";
        EXPECT_TRUE(!earlier || !earlier->isVisible());
        advance(100ms);
        model.reset();
        fakes.overlays->clearAll();
    }
}

TEST_F(AnalysisRunTest, WorkingOverlayOffLogsInstead)
{
    AppSettings settings = runSettings();
    settings.showProcessingOverlay = false;
    capture->latency = 100ms;
    makeModel(settings);
    trigger();
    EXPECT_EQ(fakes.overlays->workingPanel(), nullptr);
    EXPECT_EQ(messages("overlay"), QStringList{QStringLiteral("Working overlay hidden by user setting")});
    advance(100ms);
    EXPECT_EQ(service->requests.size(), 1u);
}

TEST_F(AnalysisRunTest, TextAndImageRunSideBySideSoTheClientTimeIsCapturePlusTheLongerOne)
{
    capture->latency = 50ms;
    extractor->latency = 300ms;
    extractor->outcome = letters(10, 0.9);
    encoder->latency = 200ms;
    makeModel();
    trigger();

    advance(50ms);
    EXPECT_EQ(extractor->calls, 1);
    EXPECT_EQ(encoder->longEdges.size(), 1u) << "encoding starts without waiting for the text";
    advance(200ms);
    EXPECT_EQ(encoder->finished, 1);
    EXPECT_TRUE(service->requests.empty()) << "the text is still being read";
    advance(100ms);
    ASSERT_EQ(service->requests.size(), 1u);
    const AnalysisTimings timings = *service->requests.front().payload.timings;
    EXPECT_EQ(timings.captureMS, 50);
    EXPECT_EQ(timings.encodeMS, 200);
    EXPECT_EQ(timings.ocrMS, 17) << "the recogniser's own measurement";
    EXPECT_EQ(timings.clientMS, 350);
}

// The full-size frame is the largest buffer of a run: it must go once the recogniser
// and the encoder have their smaller copies, not stay for the seconds of reading.
TEST_F(AnalysisRunTest, TheFrameGoesOnceBothCopiesAreMadeWhileTheTextIsStillRead)
{
    extractor->latency = 1000ms;
    extractor->outcome = letters(40, 0.9);
    encoder->latency = 50ms;
    makeModel();
    trigger();

    EXPECT_EQ(extractor->calls, 1);
    EXPECT_EQ(*capture->framesHeld, 0) << "the run, or a stage, still holds the frame while the text is read";
    advance(100ms);
    EXPECT_EQ(encoder->finished, 1);
    EXPECT_EQ(*capture->framesHeld, 0);
    // The capture path is readied for the next capture once both stages are done,
    // not while the recognition still needs the memory, and in a way that no warm-up
    // shortly before can skip.
    EXPECT_EQ(fakes.warmUp->readyAgains, 0);
    advance(1000ms);
    EXPECT_EQ(service->requests.size(), 1u);
    EXPECT_EQ(fakes.warmUp->readyAgains, 1);
    EXPECT_EQ(fakes.warmUp->warmUps, 0);
}

// --- What is sent ---------------------------------------------------------------

enum class Transcript { absent, empty, spacesOnly, chars39Conf090, chars40Conf045, chars40Conf0449 };

struct InputCase {
    const char *name;
    Preset preset;
    AnalysisMode mode;
    Transcript transcript;
    bool readsText;
    bool refused; // LeetCode without readable text
    bool sendsJpeg;
    bool sendsText;
    bool ocrFallback;
};

class RunInputTest : public AnalysisRunTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(RunInputTest, PresetModeAndTranscriptDecideWhatIsSent)
{
    const InputCase &row = GetParam();
    switch (row.transcript) {
    case Transcript::absent:
        extractor->outcome = std::make_exception_ptr(ScrylineError::captureFailed());
        break;
    case Transcript::empty:
        extractor->outcome = transcript(QString(), 0.0);
        break;
    case Transcript::spacesOnly:
        extractor->outcome = transcript(QStringLiteral("  \n\t  \n"), 0.9);
        break;
    case Transcript::chars39Conf090:
        extractor->outcome = letters(39, 0.9);
        break;
    case Transcript::chars40Conf045:
        extractor->outcome = letters(40, 0.45);
        break;
    case Transcript::chars40Conf0449:
        extractor->outcome = letters(40, 0.449);
        break;
    }
    AppSettings settings = runSettings();
    settings.preset = row.preset;
    settings.analysisMode = row.mode;
    makeModel(settings);
    trigger();

    EXPECT_EQ(extractor->calls, row.readsText ? 1 : 0);
    EXPECT_EQ(encoder->longEdges, std::vector<int>{1024});
    EXPECT_EQ(count(QStringLiteral("Screen text extraction failed; continuing with the screenshot only")),
        row.readsText && row.transcript == Transcript::absent ? 1 : 0);

    if (row.refused) {
        EXPECT_TRUE(service->requests.empty());
        EXPECT_EQ(messages("capture").filter(QStringLiteral("LeetCode capture")),
            QStringList{QStringLiteral("LeetCode capture produced no readable screen text; the screenshot was not sent")});
        EXPECT_TRUE(messages("capture").filter(QStringLiteral("Capture completed")).isEmpty());
        EXPECT_TRUE(errorShown(ScrylineError::leetCodeTextUnavailable().message()));
        EXPECT_EQ(model->state(), AnalysisState::idle);
        EXPECT_FALSE(logged(QStringLiteral("Sending analysis request")));
        return;
    }
    ASSERT_EQ(service->requests.size(), 1u);
    const AnalysisPayload &payload = service->requests.front().payload;
    EXPECT_EQ(payload.jpeg.has_value(), row.sendsJpeg);
    if (row.sendsJpeg) {
        EXPECT_EQ(*payload.jpeg, encoder->image.data);
    }
    EXPECT_EQ(payload.screenText.has_value(), row.sendsText);
    const AnalysisTimings timings = *payload.timings;
    EXPECT_EQ(timings.ocrFallback, row.ocrFallback);
    EXPECT_EQ(timings.imagePixelWidth, row.sendsJpeg ? 1024 : 0);
    EXPECT_EQ(timings.imagePixelHeight, row.sendsJpeg ? 614 : 0);
    const bool textRead = row.readsText && row.transcript != Transcript::absent;
    EXPECT_EQ(timings.ocrMS, textRead ? 17 : 0);
    const QString captureLine = messages("capture").filter(QStringLiteral("Capture completed")).value(0);
    EXPECT_TRUE(captureLine.contains(QStringLiteral("mode=") + rawValue(row.mode) + QLatin1Char(' ')));
    EXPECT_TRUE(captureLine.contains(QStringLiteral("pixelWidth=1024 pixelHeight=614 ")))
        << "the JPEG's size is logged whether or not it is sent";
    EXPECT_TRUE(captureLine.contains(QStringLiteral("sendsImage=%1 sendsText=%2 ocrFallback=%3 ")
                                         .arg(logBool(row.sendsJpeg), logBool(row.sendsText), logBool(row.ocrFallback))));
}

constexpr auto mcq = Preset::mcq;
constexpr auto leet = Preset::leetCode;
constexpr auto priv = AnalysisMode::hyperPrivate;
constexpr auto accu = AnalysisMode::hyperAccurate;

INSTANTIATE_TEST_SUITE_P(Rows, RunInputTest,
    ::testing::Values(
        // name, preset, mode, transcript, readsText, refused, jpeg, text, fallback
        InputCase{"McqPrivateAbsent", mcq, priv, Transcript::absent, true, false, true, false, true},
        InputCase{"McqPrivateEmpty", mcq, priv, Transcript::empty, true, false, true, false, true},
        InputCase{"McqPrivateSpaces", mcq, priv, Transcript::spacesOnly, true, false, true, false, true},
        InputCase{"McqPrivate39", mcq, priv, Transcript::chars39Conf090, true, false, true, false, true},
        InputCase{"McqPrivate40At045", mcq, priv, Transcript::chars40Conf045, true, false, false, true, false},
        InputCase{"McqPrivate40At0449", mcq, priv, Transcript::chars40Conf0449, true, false, true, false, true},
        InputCase{"McqAccurateAbsent", mcq, accu, Transcript::absent, false, false, true, false, false},
        InputCase{"McqAccurateEmpty", mcq, accu, Transcript::empty, false, false, true, false, false},
        InputCase{"McqAccurateSpaces", mcq, accu, Transcript::spacesOnly, false, false, true, false, false},
        InputCase{"McqAccurate39", mcq, accu, Transcript::chars39Conf090, false, false, true, false, false},
        InputCase{"McqAccurate40At045", mcq, accu, Transcript::chars40Conf045, false, false, true, false, false},
        InputCase{"McqAccurate40At0449", mcq, accu, Transcript::chars40Conf0449, false, false, true, false, false},
        InputCase{"LeetPrivateAbsent", leet, priv, Transcript::absent, true, true, false, false, false},
        InputCase{"LeetPrivateEmpty", leet, priv, Transcript::empty, true, true, false, false, false},
        InputCase{"LeetPrivateSpaces", leet, priv, Transcript::spacesOnly, true, true, false, false, false},
        InputCase{"LeetPrivate39", leet, priv, Transcript::chars39Conf090, true, false, true, true, false},
        InputCase{"LeetPrivate40At045", leet, priv, Transcript::chars40Conf045, true, false, true, true, false},
        InputCase{"LeetPrivate40At0449", leet, priv, Transcript::chars40Conf0449, true, false, true, true, false},
        InputCase{"LeetAccurateAbsent", leet, accu, Transcript::absent, true, true, false, false, false},
        InputCase{"LeetAccurateEmpty", leet, accu, Transcript::empty, true, true, false, false, false},
        InputCase{"LeetAccurateSpaces", leet, accu, Transcript::spacesOnly, true, true, false, false, false},
        InputCase{"LeetAccurate39", leet, accu, Transcript::chars39Conf090, true, false, true, true, false},
        InputCase{"LeetAccurate40At045", leet, accu, Transcript::chars40Conf045, true, false, true, true, false},
        InputCase{"LeetAccurate40At0449", leet, accu, Transcript::chars40Conf0449, true, false, true, true, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AnalysisRunTest, CaptureLineBucketsTheJpegSizeAndTheTextLength)
{
    struct Row {
        int jpegBytes;
        int chars;
        QString buckets;
    };
    const Row rows[] = {
        {8191, 499, QStringLiteral("jpegBytesBucket=0 screenTextCharsBucket=0 ")},
        {8192, 500, QStringLiteral("jpegBytesBucket=8192 screenTextCharsBucket=500 ")},
    };
    makeModel();
    for (const Row &row : rows) {
        recorder.clear();
        encoder->image.data = QByteArray(row.jpegBytes, 'j');
        extractor->outcome = letters(row.chars, 0.9);
        trigger();
        const QString line = messages("capture").value(0);
        EXPECT_TRUE(line.contains(row.buckets)) << line.toStdString();
    }
}

TEST_F(AnalysisRunTest, EncodingFailureEndsTheRunAfterTheTextWasReadAndSendsNothing)
{
    extractor->latency = 300ms;
    extractor->outcome = letters(60, 0.9);
    encoder->latency = 100ms;
    encoder->failure = ScrylineError::captureFailed();
    makeModel();
    trigger();
    advance(100ms);
    EXPECT_FALSE(fakes.overlays->resultPanel()) << "the failure waits for the text";
    EXPECT_NE(fakes.overlays->workingPanel(), nullptr);
    advance(200ms);
    EXPECT_EQ(extractor->finished, 1);
    EXPECT_EQ(extractor->stoppedEarly, 0);
    EXPECT_TRUE(service->requests.empty());
    EXPECT_TRUE(errorShown(ScrylineError::captureFailed().message()));
    EXPECT_EQ(model->state(), AnalysisState::idle);
}

// --- Entry and the sign-in gate ---------------------------------------------------

enum class Account { signedIn, signedOut, restoring };
enum class TokenOutcome { token, expiredSession, otherError, transportFailure };

struct GateCase {
    const char *name;
    bool configured;
    bool paused;
    Account account;
    TokenOutcome token;
    QStringList lifecycleLines; // after "App model initialized"
    bool signInCard;
    std::optional<QString> errorMessage;
    bool runStarted;
};

class GateTest : public AnalysisRunTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTest, GatesInOrderThenTheTokenDecides)
{
    const GateCase &row = GetParam();
    AppSettings settings = runSettings();
    settings.configured = row.configured;
    settings.paused = row.paused;
    std::shared_ptr<AuthenticationCoordinator> authentication;
    switch (row.account) {
    case Account::signedIn:
        // A token about to expire: the request refreshes it.
        authentication = fakes.account.signedIn(30s);
        break;
    case Account::signedOut:
        authentication = fakes.account.coordinator(true);
        break;
    case Account::restoring:
        authentication = fakes.account.coordinator(false);
        break;
    }
    switch (row.token) {
    case TokenOutcome::token:
        break;
    case TokenOutcome::expiredSession:
        fakes.account.service->refreshReplies.push_back(AuthenticationError::expiredSession);
        break;
    case TokenOutcome::otherError:
        fakes.account.service->refreshReplies.push_back(AuthenticationError::invalidResponse);
        break;
    case TokenOutcome::transportFailure:
        fakes.account.service->refreshReplies.push_back(AuthenticationError::unavailable);
        break;
    }
    makeModel(settings, authentication);
    trigger();

    EXPECT_EQ(messages("lifecycle").mid(1), row.lifecycleLines);
    EXPECT_EQ(fakes.overlays->authenticationPanel() != nullptr, row.signInCard);
    if (row.signInCard) {
        EXPECT_TRUE(cardTexts(fakes.overlays->authenticationPanel())
                        .contains(AccountOverlayCopy::signInBody(DeviceEvictedOrigin::beforeCapture)));
    }
    if (row.errorMessage)
        EXPECT_TRUE(errorShown(*row.errorMessage)) << lastAnnouncement().toStdString();
    else
        EXPECT_EQ(fakes.overlays->resultPanel() != nullptr, row.runStarted);
    EXPECT_EQ(capture->displays.size(), row.runStarted ? 1u : 0u);
}


INSTANTIATE_TEST_SUITE_P(Rows, GateTest,
    ::testing::Values(
        GateCase{"IncompleteAndPausedAndSignedOut", false, true, Account::signedOut, TokenOutcome::token, {incomplete},
            false, {}, false},
        GateCase{"PausedAndSignedOut", true, true, Account::signedOut, TokenOutcome::token, {pausedLine}, false, {},
            false},
        GateCase{"SignedOut", true, false, Account::signedOut, TokenOutcome::token, {blocked}, true, {}, false},
        GateCase{"Restoring", true, false, Account::restoring, TokenOutcome::token, {blocked}, true, {}, false},
        GateCase{"Token", true, false, Account::signedIn, TokenOutcome::token, {started, completed}, false, {}, true},
        GateCase{"ExpiredSession", true, false, Account::signedIn, TokenOutcome::expiredSession, {blocked}, true, {},
            false},
        GateCase{"OtherAccountError", true, false, Account::signedIn, TokenOutcome::otherError, {failedAuth}, false,
            AuthenticationError(AuthenticationError::invalidResponse).errorDescription(), false},
        GateCase{"TransportFailure", true, false, Account::signedIn, TokenOutcome::transportFailure, {failedAuth},
            false, AuthenticationError(AuthenticationError::unavailable).errorDescription(), false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AnalysisRunTest, TriggerDuringARefreshMeetsTheSignInCardAndTheEarlierRequestGoesOn)
{
    fakes.account.service->latency = 1s;
    makeModel(runSettings(), fakes.account.signedIn(30s));
    trigger(7);
    trigger(8); // the account is refreshing: not signed in
    EXPECT_NE(fakes.overlays->authenticationPanel(), nullptr);
    advance(1s);
    EXPECT_EQ(capture->displays, std::vector<DisplayID>{7});
}

TEST_F(AnalysisRunTest, ATokenThatArrivesAfterTheSessionEndedStartsNothing)
{
    fakes.account.service->latency = 1s;
    makeModel(runSettings(), fakes.account.signedIn(30s));
    trigger(7);
    fakes.authentication->signOutLocallyAfterEviction();
    advance(1s);
    EXPECT_TRUE(capture->displays.empty());
    EXPECT_EQ(fakes.overlays->resultPanel(), nullptr);
    EXPECT_FALSE(logged(failedAuth));
}

TEST_F(AnalysisRunTest, SettingsChangedWhileTheTokenWasFetchedAreTestedAgain)
{
    fakes.account.service->latency = 1s;
    makeModel(runSettings(), fakes.account.signedIn(30s));
    trigger();
    model->togglePaused();
    advance(1s);
    EXPECT_TRUE(capture->displays.empty());
    EXPECT_EQ(count(pausedLine), 1);
}

TEST_F(AnalysisRunTest, HeadRefusesABlankCustomPromptAndLeetCodeWithoutMemory)
{
    AppSettings settings = runSettings();
    settings.preset = Preset::custom;
    settings.customPrompt = QStringLiteral("   \n");
    makeModel(settings);
    trigger();
    EXPECT_TRUE(errorShown(QStringLiteral("Enter a custom prompt.")));
    EXPECT_TRUE(capture->displays.empty());
    EXPECT_TRUE(logged(QStringLiteral("Operation failed; errorType=SettingsValidationError")));

    // LeetCode while the service reported no LeetCode memory: refused, and one new check.
    settings.preset = Preset::leetCode;
    service->health_ = HealthResponse{QStringLiteral("ok"), QStringLiteral("1.0"), false};
    makeModel(settings);
    test::runTask(model->refreshServiceStatus());
    ASSERT_EQ(model->leetCodeServiceReady(), false);
    const int checks = service->healthRequests;
    trigger();
    EXPECT_TRUE(logged(QStringLiteral("LeetCode analysis ignored because the service reported no LeetCode memory")));
    EXPECT_TRUE(errorShown(ScrylineError::leetCodeMemoryUnavailable().message()));
    EXPECT_EQ(service->healthRequests, checks + 1);
    EXPECT_TRUE(capture->displays.empty());
}

TEST_F(AnalysisRunTest, ManualAnalysisUsesTheDisplayUnderThePointer)
{
    makeModel();
    model->analyzeCurrentDisplay();
    drain();
    EXPECT_EQ(capture->displays, std::vector<DisplayID>{7});

    fakes.displays->underPointer.reset();
    model->analyzeCurrentDisplay();
    drain();
    EXPECT_EQ(capture->displays.size(), 1u);
    EXPECT_TRUE(logged(QStringLiteral("Manual analysis could not resolve the display under the pointer")));
    EXPECT_TRUE(errorShown(QStringLiteral("The display under the pointer is unavailable.")));
    EXPECT_EQ(count(QStringLiteral("Manual analysis requested")), 2);
}

TEST_F(AnalysisRunTest, SignInCardOpensTheAccountPane)
{
    makeModel(runSettings(), fakes.account.coordinator(true));
    trigger();
    QWidget *card = fakes.overlays->authenticationPanel();
    ASSERT_NE(card, nullptr);
    QPushButton *login = nullptr;
    for (QPushButton *button : card->findChildren<QPushButton *>())
        login = button->isDefault() ? button : login;
    ASSERT_NE(login, nullptr);
    login->click();
    drain();
    EXPECT_EQ(fakes.window->shown, std::vector<SettingsDestination>{SettingsDestination::account});
}

// --- Failures -------------------------------------------------------------------

enum class Failure { cancellation, authenticationRequired, evicted, captureDenied, encodeFailure, server, transport };

struct FailureCase {
    const char *name;
    Failure failure;
    bool superseded;
    bool removalFails; // the keyring refuses to remove the revoked session
};

class FailureRoutingTest : public AnalysisRunTest, public ::testing::WithParamInterface<FailureCase> {};

const QString cancelledLine = QStringLiteral("Analysis cancelled");
const QString supersededFailureLine = QStringLiteral("A superseded analysis failed; not surfacing it");
const QString errorLine = QStringLiteral("Operation failed; errorType=ScrylineError");
const QString evictedLine =
    QStringLiteral("Analysis blocked because the account was taken over on another computer; beforeCapture=false");

TEST_P(FailureRoutingTest, ErrorClassAndOwnershipDecide)
{
    const FailureCase &row = GetParam();
    const Duration step = 100ms;
    switch (row.failure) {
    case Failure::captureDenied:
        capture->latency = step;
        capture->failure = ScrylineError::screenRecordingDenied();
        break;
    case Failure::encodeFailure:
        encoder->latency = step;
        encoder->failure = ScrylineError::captureFailed();
        break;
    case Failure::cancellation:
        service->latency = step;
        // The service reports a transfer the system cancelled; a superseded run's
        // reply is aborted by its token instead.
        service->reply = std::make_exception_ptr(CancellationError());
        break;
    case Failure::authenticationRequired:
    case Failure::evicted:
    case Failure::server:
    case Failure::transport: {
        const ScrylineError error = row.failure == Failure::authenticationRequired ? ScrylineError::authenticationRequired()
            : row.failure == Failure::evicted                                      ? ScrylineError::deviceEvicted()
            : row.failure == Failure::server ? ScrylineError::server(QStringLiteral("Refused: Bearer abc.def"))
                                             : ScrylineError::serviceUnavailable();
        service->latency = step;
        service->reply = std::make_exception_ptr(error);
        // The answer arrives although the run was superseded meanwhile.
        service->ignoresCancellation = row.superseded;
        break;
    }
    }
    fakes.account.store->failClear = row.removalFails;
    makeModel();
    test::runTask(model->refreshServiceStatus());
    trigger();
    ASSERT_NE(fakes.overlays->workingPanel(), nullptr);

    recorder.clear();
    if (row.superseded) {
        fakes.displays->underPointer.reset();
        model->showTestOverlay();
    }
    const int runID = model->analysisRunID();
    const size_t announcements = fakes.announcer->announcements.size();
    advance(step);

    const QStringList routeLines{
        cancelledLine, supersededFailureLine, errorLine, evictedLine, QStringLiteral("Analysis blocked because authentication is required")};
    QStringList lines;
    for (const QString &line : messages("lifecycle")) {
        if (routeLines.contains(line))
            lines.append(line);
    }
    EXPECT_EQ(model->state(), AnalysisState::idle);
    EXPECT_EQ(fakes.overlays->workingPanel(), nullptr);

    if (row.superseded) {
        // Only the log: the account, the overlays and the counter belong to the error
        // that superseded the run.
        QStringList expected{errorLine};
        if (row.failure == Failure::cancellation)
            expected.append(cancelledLine);
        else if (row.failure != Failure::authenticationRequired && row.failure != Failure::evicted)
            expected.append(supersededFailureLine);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(model->analysisRunID(), runID);
        EXPECT_TRUE(fakes.authentication->state().isSignedIn());
        EXPECT_EQ(fakes.overlays->authenticationPanel(), nullptr);
        EXPECT_EQ(fakes.overlays->deviceEvictedPanel(), nullptr);
        EXPECT_EQ(fakes.announcer->announcements.size(), announcements);
        EXPECT_TRUE(errorShown(QStringLiteral("The display under the pointer is unavailable.")));
        return;
    }

    switch (row.failure) {
    case Failure::cancellation:
        EXPECT_EQ(lines, QStringList{cancelledLine});
        EXPECT_EQ(model->analysisRunID(), runID);
        EXPECT_EQ(fakes.overlays->resultPanel(), nullptr);
        EXPECT_TRUE(fakes.authentication->state().isSignedIn());
        break;
    case Failure::authenticationRequired:
        EXPECT_FALSE(fakes.authentication->state().isSignedIn());
        if (row.removalFails) {
            EXPECT_EQ(lines, QStringList{errorLine});
            EXPECT_EQ(model->analysisRunID(), runID + 2);
            ASSERT_TRUE(fakes.authentication->errorMessage().has_value());
            EXPECT_TRUE(errorShown(*fakes.authentication->errorMessage()));
            EXPECT_EQ(fakes.overlays->authenticationPanel(), nullptr);
        } else {
            EXPECT_EQ(lines, QStringList{QStringLiteral("Analysis blocked because authentication is required")});
            EXPECT_EQ(model->analysisRunID(), runID + 1);
            ASSERT_NE(fakes.overlays->authenticationPanel(), nullptr) << "shown after the sign-out closed everything";
            // The screen did leave the computer: the card says what became of it.
            const QStringList texts = cardTexts(fakes.overlays->authenticationPanel());
            EXPECT_TRUE(texts.contains(AccountOverlayCopy::signInBody(DeviceEvictedOrigin::afterUpload)));
            EXPECT_FALSE(texts.contains(QStringLiteral("Nothing was captured or sent.")));
            EXPECT_EQ(fakes.overlays->resultPanel(), nullptr);
        }
        break;
    case Failure::evicted:
        EXPECT_EQ(lines, QStringList{evictedLine});
        EXPECT_EQ(model->analysisRunID(), runID + 1);
        EXPECT_FALSE(fakes.authentication->state().isSignedIn());
        EXPECT_EQ(fakes.authentication->errorMessage(),
            AuthenticationError(AuthenticationError::deviceEvicted).errorDescription());
        EXPECT_NE(fakes.overlays->deviceEvictedPanel(), nullptr);
        EXPECT_EQ(fakes.overlays->authenticationPanel(), nullptr);
        break;
    case Failure::captureDenied:
    case Failure::encodeFailure:
    case Failure::server:
    case Failure::transport:
        EXPECT_EQ(lines, QStringList{errorLine});
        EXPECT_EQ(model->analysisRunID(), runID + 1);
        EXPECT_TRUE(fakes.authentication->state().isSignedIn());
        const QString message = row.failure == Failure::captureDenied ? ScrylineError::screenRecordingDenied().message()
            : row.failure == Failure::encodeFailure                   ? ScrylineError::captureFailed().message()
            : row.failure == Failure::server                          ? QStringLiteral("Refused: Bearer [REDACTED]")
                                                                      : ScrylineError::serviceUnavailable().message();
        EXPECT_TRUE(errorShown(message)) << lastAnnouncement().toStdString();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureRoutingTest,
    ::testing::Values(FailureCase{"CancellationCurrent", Failure::cancellation, false, false},
        FailureCase{"CancellationSuperseded", Failure::cancellation, true, false},
        FailureCase{"UnauthorizedCurrent", Failure::authenticationRequired, false, false},
        FailureCase{"UnauthorizedCurrentKeyringRefuses", Failure::authenticationRequired, false, true},
        FailureCase{"UnauthorizedSuperseded", Failure::authenticationRequired, true, false},
        FailureCase{"UnauthorizedSupersededKeyringRefuses", Failure::authenticationRequired, true, true},
        FailureCase{"EvictedCurrent", Failure::evicted, false, false},
        FailureCase{"EvictedCurrentKeyringRefuses", Failure::evicted, false, true},
        FailureCase{"EvictedSuperseded", Failure::evicted, true, false},
        FailureCase{"CaptureDeniedCurrent", Failure::captureDenied, false, false},
        FailureCase{"CaptureDeniedSuperseded", Failure::captureDenied, true, false},
        FailureCase{"EncodeFailureCurrent", Failure::encodeFailure, false, false},
        FailureCase{"EncodeFailureSuperseded", Failure::encodeFailure, true, false},
        FailureCase{"ServerCurrent", Failure::server, false, false},
        FailureCase{"ServerSuperseded", Failure::server, true, false},
        FailureCase{"TransportCurrent", Failure::transport, false, false},
        FailureCase{"TransportSuperseded", Failure::transport, true, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AnalysisRunTest, QuitCancelsARunThatIsStillCurrent)
{
    service->latency = 1s;
    makeModel();
    trigger();
    const int runID = model->analysisRunID();
    model->terminate();
    drain();
    EXPECT_EQ(service->aborted, 1);
    EXPECT_EQ(count(cancelledLine), 1);
    EXPECT_EQ(model->analysisRunID(), runID);
    EXPECT_EQ(model->state(), AnalysisState::idle);
    EXPECT_FALSE(logged(completed));
}

// --- Supersession -----------------------------------------------------------------

enum class Stage { capture, reading, request, copyNotification };
enum class Superseder { secondTrigger, sessionEnd, error };

struct SupersessionCase {
    const char *name;
    Stage stage;
    Superseder superseder;
};

class SupersessionTest : public AnalysisRunTest, public ::testing::WithParamInterface<SupersessionCase> {};

TEST_P(SupersessionTest, TheOldRunShowsCopiesAndSavesNothing)
{
    const SupersessionCase &row = GetParam();
    AppSettings settings = runSettings();
    settings.preset = Preset::leetCode;
    settings.saveLeetCodeNotes = true;
    settings.soundWhenReady = true;
    settings.notifyOnCopy = true;
    extractor->outcome = letters(60, 0.9);
    switch (row.stage) {
    case Stage::capture:
        capture->latency = 100ms;
        break;
    case Stage::reading:
        extractor->latency = 300ms;
        encoder->latency = 200ms;
        break;
    case Stage::request:
        service->latency = 8s;
        break;
    case Stage::copyNotification:
        notifications->latency = 1s;
        break;
    }
    makeModel(settings);
    trigger();
    if (row.stage == Stage::request)
        advance(3s);
    const int clearsBefore = fakes.pasteboard->clears;

    switch (row.superseder) {
    case Superseder::secondTrigger:
        // The newer run stays in its capture for the rest of the test.
        capture->latency = 24h;
        trigger();
        break;
    case Superseder::sessionEnd:
        fakes.authentication->signOutLocallyAfterEviction();
        break;
    case Superseder::error:
        fakes.displays->underPointer.reset();
        model->showTestOverlay();
        break;
    }
    advance(10s);

    EXPECT_FALSE(logged(completed));
    EXPECT_FALSE(logged(QStringLiteral("Soft deadline elapsed; the analysis is still running; softDeadlineMS=5000")));
    EXPECT_FALSE(logged(QStringLiteral("Working overlay switched to the slow-response copy")));
    EXPECT_TRUE(messages("overlay").filter(QStringLiteral("Showing result overlay")).isEmpty());
    EXPECT_EQ(fakes.readySound->plays, 0);
    EXPECT_TRUE(notes->requested.empty());
    EXPECT_EQ(service->requests.size(), row.stage == Stage::capture || row.stage == Stage::reading ? 0u : 1u);
    if (row.stage != Stage::copyNotification) {
        EXPECT_EQ(model->lastAnalysis(), std::nullopt);
        EXPECT_EQ(fakes.pasteboard->clears, clearsBefore);
    } else {
        EXPECT_TRUE(logged(QStringLiteral("Discarding a superseded analysis result")));
    }
    EXPECT_EQ(extractor->stoppedEarly, row.stage == Stage::reading ? 1 : 0) << "the text engine stops early";
    EXPECT_EQ(service->aborted, row.stage == Stage::request ? 1 : 0) << "the reply is aborted";
    if (row.superseder == Superseder::secondTrigger) {
        EXPECT_EQ(model->state(), AnalysisState::capturing);
        ASSERT_NE(fakes.overlays->workingState(), nullptr);
        EXPECT_FALSE(fakes.overlays->workingState()->isSlow());
    } else {
        EXPECT_EQ(model->state(), AnalysisState::idle);
        EXPECT_EQ(fakes.overlays->workingPanel(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SupersessionTest,
    ::testing::Values(SupersessionCase{"CaptureByTrigger", Stage::capture, Superseder::secondTrigger},
        SupersessionCase{"CaptureBySessionEnd", Stage::capture, Superseder::sessionEnd},
        SupersessionCase{"CaptureByError", Stage::capture, Superseder::error},
        SupersessionCase{"ReadingByTrigger", Stage::reading, Superseder::secondTrigger},
        SupersessionCase{"ReadingBySessionEnd", Stage::reading, Superseder::sessionEnd},
        SupersessionCase{"ReadingByError", Stage::reading, Superseder::error},
        SupersessionCase{"RequestByTrigger", Stage::request, Superseder::secondTrigger},
        SupersessionCase{"RequestBySessionEnd", Stage::request, Superseder::sessionEnd},
        SupersessionCase{"RequestByError", Stage::request, Superseder::error},
        SupersessionCase{"NotificationByTrigger", Stage::copyNotification, Superseder::secondTrigger},
        SupersessionCase{"NotificationBySessionEnd", Stage::copyNotification, Superseder::sessionEnd},
        SupersessionCase{"NotificationByError", Stage::copyNotification, Superseder::error}),
    [](const auto &row) { return std::string(row.param.name); });

// --- Outcome ---------------------------------------------------------------------

struct DeliveryCase {
    DeliveryMode mode;
    bool notifyOnCopy;
    bool copies;
    bool notifies;
    bool shows;
};

TEST_F(AnalysisRunTest, DeliveryModeDecidesCopyNotificationAndOverlay)
{
    const DeliveryCase rows[] = {
        {DeliveryMode::screen, true, false, false, true},
        {DeliveryMode::clipboard, false, true, false, false},
        {DeliveryMode::clipboard, true, true, true, false},
        {DeliveryMode::both, true, true, true, true},
        {DeliveryMode::both, false, true, false, true},
    };
    for (const DeliveryCase &row : rows) {
        SCOPED_TRACE(rawValue(row.mode).toStdString() + (row.notifyOnCopy ? " notify" : ""));
        fakes.pasteboard->contents.clear();
        notifications->copied = 0;
        AppSettings settings = runSettings();
        settings.deliveryMode = row.mode;
        settings.notifyOnCopy = row.notifyOnCopy;
        makeModel(settings);
        trigger();
        EXPECT_EQ(fakes.pasteboard->contents.size(), row.copies ? 2u : 0u);
        if (row.copies) {
            EXPECT_EQ(fakes.pasteboard->contents[QString::fromLatin1(plainTextPasteboardType)], QStringLiteral("B"));
            EXPECT_EQ(fakes.pasteboard->contents[QString::fromLatin1(transientPasteboardType)], QString());
        }
        EXPECT_EQ(notifications->copied, row.notifies ? 1 : 0);
        EXPECT_EQ(fakes.overlays->resultPanel() != nullptr, row.shows);
        EXPECT_EQ(fakes.overlays->workingPanel(), nullptr);
        EXPECT_EQ(model->lastResult(), QStringLiteral("B"));
        EXPECT_EQ(model->state(), AnalysisState::idle);
        fakes.overlays->clearAll();
    }
}

TEST_F(AnalysisRunTest, CopyNotificationIsAnsweredBeforeTheSoundAndTheOverlay)
{
    AppSettings settings = runSettings();
    settings.notifyOnCopy = true;
    settings.soundWhenReady = true;
    notifications->latency = 100ms;
    makeModel(settings);
    trigger();
    EXPECT_EQ(model->state(), AnalysisState::showingResult);
    EXPECT_EQ(fakes.readySound->plays, 0);
    EXPECT_EQ(fakes.overlays->resultPanel(), nullptr);
    advance(100ms);
    EXPECT_EQ(notifications->copied, 1);
    EXPECT_EQ(fakes.readySound->plays, 1);
    EXPECT_NE(fakes.overlays->resultPanel(), nullptr);
    EXPECT_EQ(model->state(), AnalysisState::idle);

    // Without the sound setting: silence.
    settings.soundWhenReady = false;
    makeModel(settings);
    trigger();
    advance(100ms);
    EXPECT_EQ(fakes.readySound->plays, 1);
}

TEST_F(AnalysisRunTest, SoftDeadlineMarksTheWorkingOverlaySlowOnceAndIsReported)
{
    service->latency = 6s;
    makeModel();
    trigger();
    advance(4999ms);
    EXPECT_FALSE(fakes.overlays->workingState()->isSlow());
    advance(1ms);
    EXPECT_TRUE(fakes.overlays->workingState()->isSlow());
    EXPECT_EQ(count(QStringLiteral("Soft deadline elapsed; the analysis is still running; softDeadlineMS=5000")), 1);
    advance(1s);
    EXPECT_EQ(messages("timing").filter(QStringLiteral("sloExceeded=true")).size(), 1);

    // The same with the working overlay switched off: the line, nothing visible.
    recorder.clear();
    AppSettings settings = runSettings();
    settings.showProcessingOverlay = false;
    makeModel(settings);
    trigger();
    advance(6s);
    EXPECT_EQ(count(QStringLiteral("Soft deadline elapsed; the analysis is still running; softDeadlineMS=5000")), 1);
    EXPECT_EQ(fakes.overlays->workingPanel(), nullptr);

    // An answer in under 5 s marks nothing, and nothing fires afterwards.
    recorder.clear();
    service->latency = 4s;
    makeModel();
    trigger();
    advance(10s);
    EXPECT_FALSE(logged(QStringLiteral("Soft deadline elapsed; the analysis is still running; softDeadlineMS=5000")));
    EXPECT_EQ(messages("timing").filter(QStringLiteral("sloExceeded=false")).size(), 1);
}

// The content of the result overlay on show; null when there is none.
ResultOverlayView *shownResult(const test::AppModelFakes &fakes)
{
    QWidget *panel = fakes.overlays->resultPanel();
    return panel ? panel->findChild<ResultOverlayView *>() : nullptr;
}

// A copy the system refused (another application's newer copy is on the clipboard) is
// neither announced nor shown as done, and claims nothing: no sign-out removes what
// is there, even when the count has not moved since our last copy.
TEST_F(AnalysisRunTest, ARefusedCopyIsNeitherAnnouncedNorShownAsCopiedAndClaimsNothing)
{
    for (const DeliveryMode mode : {DeliveryMode::clipboard, DeliveryMode::both}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        AppSettings settings = runSettings();
        settings.deliveryMode = mode;
        settings.notifyOnCopy = true;
        notifications->copied = 0;
        fakes.pasteboard->refusesWrites = false;
        makeModel(settings);
        trigger();
        ASSERT_EQ(notifications->copied, 1);
        fakes.overlays->clearAll();

        fakes.pasteboard->refusesWrites = true;
        trigger();
        EXPECT_EQ(notifications->copied, 1) << "no notification of the refused copy";
        EXPECT_EQ(count(QStringLiteral("Copying the result to the pasteboard failed")), 1);
        // Where only the clipboard was to carry it, the answer is shown instead.
        ResultOverlayView *view = shownResult(fakes);
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->content().copiedToClipboard);
        ASSERT_TRUE(view->footer());
        EXPECT_NE(view->footer()->copyButton(), nullptr);
        EXPECT_EQ(model->lastResult(), QStringLiteral("B"));

        model->copyLastResult();
        EXPECT_EQ(count(QStringLiteral("Copying the result to the pasteboard failed")), 2);
        EXPECT_FALSE(logged(QStringLiteral("Copied the last result to the pasteboard")));
        if (mode == DeliveryMode::both) {
            const int clears = fakes.pasteboard->clears;
            fakes.authentication->signOutLocallyAfterEviction();
            EXPECT_EQ(fakes.pasteboard->clears, clears) << "the clipboard is not ours";
        }
        recorder.clear();
        model.reset();
        fakes.overlays->clearAll();
    }
}

// Shown again, an answer is not on the clipboard for this showing: whatever the
// delivery mode, the footer offers Copy instead of saying it was copied.
TEST_F(AnalysisRunTest, ShowLastResultAgainOffersCopyInEveryDeliveryMode)
{
    for (const DeliveryMode mode : {DeliveryMode::screen, DeliveryMode::clipboard, DeliveryMode::both}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        AppSettings settings = runSettings();
        settings.deliveryMode = mode;
        makeModel(settings);
        trigger();
        ASSERT_TRUE(model->lastResult());
        fakes.overlays->clearAll();
        model->showLastResultAgain();
        ResultOverlayView *view = shownResult(fakes);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->content().text, QStringLiteral("B"));
        EXPECT_FALSE(view->content().copiedToClipboard);
        ASSERT_TRUE(view->footer());
        EXPECT_NE(view->footer()->copyButton(), nullptr);
        EXPECT_EQ(view->footer()->copiedNote(), nullptr);
        model.reset();
        fakes.overlays->clearAll();
    }
}

// --- LeetCode notes ----------------------------------------------------------------

class NoteSavingTest : public AnalysisRunTest {
protected:
    void SetUp() override
    {
        extractor->outcome = letters(60, 0.9);
        service->reply = AnalyzeResponse{QStringLiteral("req-9"), QStringLiteral("```python\npass\n```"),
            ResultKind::leetCode, std::nullopt, std::nullopt};
    }
    AppSettings leetCodeSettings(bool save = true) const
    {
        AppSettings settings = runSettings();
        settings.preset = Preset::leetCode;
        settings.saveLeetCodeNotes = save;
        return settings;
    }
};

TEST_F(NoteSavingTest, AnswerIsFiledWithItsDefaultsAndOnlyLogged)
{
    makeModel(leetCodeSettings());
    trigger();
    ASSERT_EQ(notes->filed.size(), 1u);
    const LeetCodeNote &note = notes->filed.front();
    EXPECT_EQ(note.questionTitle, QStringLiteral("LeetCode solution"));
    EXPECT_EQ(note.answerStatus, LeetCodeAnswerStatus::liveUnvalidated);
    EXPECT_EQ(note.markdown, QStringLiteral("```python\npass\n```"));
    EXPECT_EQ(note.createdAt, fakes.clock.currentDateTime());
    EXPECT_EQ(count(QStringLiteral("LeetCode result saved to Notes")), 1);
    EXPECT_EQ(model->lastNotesError(), std::nullopt);
    EXPECT_TRUE(notifications->notesFailures.isEmpty());

    // A title the service sent, even an empty one, is kept.
    service->reply = AnalyzeResponse{QStringLiteral("req-10"), QStringLiteral("x"), ResultKind::leetCode, QString(),
        LeetCodeAnswerStatus::memoryValidated};
    trigger();
    ASSERT_EQ(notes->filed.size(), 2u);
    EXPECT_EQ(notes->filed.back().questionTitle, QString());
    EXPECT_EQ(notes->filed.back().answerStatus, LeetCodeAnswerStatus::memoryValidated);
}

TEST_F(NoteSavingTest, ShowLastResultAgainKeepsTheLeetCodeLayout)
{
    service->reply = AnalyzeResponse{QStringLiteral("req-11"), QStringLiteral("```python\npass\n```"),
        ResultKind::leetCode, QStringLiteral("Two Sum"), LeetCodeAnswerStatus::memoryValidated};
    makeModel(leetCodeSettings(false));
    trigger();
    fakes.overlays->clearAll();
    ASSERT_EQ(shownResult(fakes), nullptr);

    model->showLastResultAgain();
    EXPECT_TRUE(logged(QStringLiteral("Re-presenting the last result; display=7 kind=leetcode")));
    ResultOverlayView *view = shownResult(fakes);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->content().kind, ResultKind::leetCode);
    EXPECT_EQ(view->heading(), QStringLiteral("Two Sum"));
    ASSERT_TRUE(view->statusChip());
    EXPECT_EQ(view->statusChip()->status(), LeetCodeAnswerStatus::memoryValidated);
    EXPECT_TRUE(view->solutionView());
    EXPECT_TRUE(view->closeButton());
    EXPECT_NE(view->footer()->copyButton(), nullptr);
}

TEST_F(NoteSavingTest, SavingOffOrAnotherPresetFilesNothing)
{
    makeModel(leetCodeSettings(false));
    trigger();
    EXPECT_TRUE(notes->requested.empty());
    EXPECT_EQ(count(QStringLiteral("Notes saving is off; the LeetCode result was not written to Notes")), 1);

    // Another preset never saves, whatever kind the answer declares.
    AppSettings settings = runSettings();
    settings.saveLeetCodeNotes = true;
    makeModel(settings);
    trigger();
    EXPECT_TRUE(notes->requested.empty());
    EXPECT_EQ(count(QStringLiteral("Notes saving is off; the LeetCode result was not written to Notes")), 1);
}

TEST_F(NoteSavingTest, FailureOfTheCurrentRunIsShownStoredAndNotified)
{
    notes->failure = NotesServiceError::automationDenied();
    makeModel(leetCodeSettings());
    trigger();
    const QString message = NotesServiceError::automationDenied().message();
    EXPECT_EQ(model->lastNotesError(), message);
    ASSERT_NE(fakes.overlays->resultState(), nullptr) << "the result overlay stays";
    EXPECT_EQ(fakes.overlays->resultState()->notesFailure(), message);
    EXPECT_EQ(notifications->notesFailures, QStringList{message});
    EXPECT_EQ(count(QStringLiteral("LeetCode result could not be saved to Notes")), 1);

    // The next run forgets the error.
    notes->failure.reset();
    trigger();
    EXPECT_EQ(model->lastNotesError(), std::nullopt);
}

TEST_F(NoteSavingTest, FailureAfterAnotherRunStartedIsOnlyLogged)
{
    notes->failure = NotesServiceError::creationFailed();
    notes->latency = 1s;
    makeModel(leetCodeSettings());
    trigger();
    capture->latency = 24h;
    trigger(); // a newer run
    advance(1s);
    EXPECT_EQ(count(QStringLiteral("LeetCode result could not be saved to Notes")), 1);
    EXPECT_EQ(count(QStringLiteral("A superseded LeetCode note failed to save; not surfacing it")), 1);
    EXPECT_EQ(model->lastNotesError(), std::nullopt);
    EXPECT_TRUE(notifications->notesFailures.isEmpty());
    EXPECT_EQ(fakes.overlays->notesPanel(), nullptr);
}

// A cancelled save ends as a failed one, whether it was cancelled before it began or
// while a note was written (which stays): its canceller moved the run on, so it is
// logged as superseded and nothing is shown.
TEST_F(NoteSavingTest, CancelledSaveEndsAsASupersededFailure)
{
    const QStringList cancelledLines{QStringLiteral("LeetCode result could not be saved to Notes"),
        QStringLiteral("A superseded LeetCode note failed to save; not surfacing it")};
    const auto noteLines = [&] {
        const QRegularExpression notes(QStringLiteral("Notes|LeetCode note"));
        return messages("lifecycle").filter(notes).join(u'\n').toStdString();
    };

    // The session ends before the save began: nothing is written.
    service->latency = 1s;
    makeModel(leetCodeSettings());
    trigger();
    fakes.clock.advance(1s); // the answer arrives; the save is posted, not begun
    ASSERT_TRUE(logged(completed));
    fakes.authentication->signOutLocallyAfterEviction();
    drain();
    EXPECT_TRUE(notes->requested.empty());
    EXPECT_EQ(noteLines(), cancelledLines.join(u'\n').toStdString());
    EXPECT_EQ(fakes.overlays->notesPanel(), nullptr);
    EXPECT_TRUE(notifications->notesFailures.isEmpty());

    // The session ends while the note is written: it stays, and the save still ends
    // as cancelled.
    recorder.clear();
    fakes.authentication = fakes.account.signedIn();
    service->latency = Duration::zero();
    notes->latency = 1s;
    makeModel(leetCodeSettings(), fakes.authentication);
    trigger();
    ASSERT_EQ(notes->requested.size(), 1u);
    fakes.authentication->signOutLocallyAfterEviction();
    advance(1s);
    EXPECT_EQ(notes->filed.size(), 1u);
    EXPECT_EQ(noteLines(), cancelledLines.join(u'\n').toStdString());
    EXPECT_EQ(model->lastNotesError(), std::nullopt);
    EXPECT_EQ(fakes.overlays->notesPanel(), nullptr);
    EXPECT_TRUE(notifications->notesFailures.isEmpty());
}

// --- Commands ---------------------------------------------------------------------

TEST_F(AnalysisRunTest, CopyLastResultUsesTheCurrentSettingsAndNeverNotifies)
{
    AppSettings settings = runSettings();
    settings.deliveryMode = DeliveryMode::screen;
    settings.notifyOnCopy = true;
    makeModel(settings);
    model->copyLastResult();
    EXPECT_EQ(fakes.pasteboard->count, 0) << "no last result: nothing happens";
    EXPECT_FALSE(logged(QStringLiteral("Copied the last result to the pasteboard")));

    trigger();
    ASSERT_EQ(fakes.pasteboard->count, 0);
    settings.includePromptWhenCopying = true;
    model->updateSettings(settings);
    model->copyLastResult();
    EXPECT_EQ(fakes.pasteboard->contents[QString::fromLatin1(plainTextPasteboardType)],
        QStringLiteral("Prompt: Multiple Choice\n\nResult: B"));
    EXPECT_EQ(fakes.pasteboard->contents[QString::fromLatin1(transientPasteboardType)], QString());
    EXPECT_EQ(notifications->copied, 0);
    EXPECT_EQ(count(QStringLiteral("Copied the last result to the pasteboard")), 1);

    // The copy is Scryline's own: the end of the session takes it away.
    fakes.authentication->signOutLocallyAfterEviction();
    EXPECT_TRUE(fakes.pasteboard->contents.empty());
    EXPECT_EQ(model->lastResult(), std::nullopt);
}

TEST_F(AnalysisRunTest, ShowLastResultAgainAndTestOverlay)
{
    AppSettings settings = runSettings();
    makeModel(settings);
    model->showLastResultAgain();
    EXPECT_TRUE(logged(QStringLiteral("Show again ignored because there is no result to show")));
    EXPECT_EQ(fakes.overlays->resultPanel(), nullptr);

    trigger();
    fakes.overlays->clearAll();
    model->showLastResultAgain();
    EXPECT_TRUE(logged(QStringLiteral("Re-presenting the last result; display=7 kind=choice")));
    EXPECT_NE(fakes.overlays->resultPanel(), nullptr);
    EXPECT_EQ(service->requests.size(), 1u);

    // The sample overlay while paused and signed out, without capture or request.
    settings.paused = true;
    model->updateSettings(settings);
    fakes.authentication->signOutLocallyAfterEviction();
    model->showTestOverlay();
    EXPECT_TRUE(logged(QStringLiteral("Test overlay requested; display=7")));
    EXPECT_TRUE(lastAnnouncement().endsWith(QStringLiteral(
        ": This is where Scryline will display its analysis result. This test sends no screenshot and makes no API "
        "request.")));
    EXPECT_EQ(capture->displays.size(), 1u);

    // No display under the pointer: the error overlay at its fallback place.
    fakes.displays->underPointer.reset();
    const int runID = model->analysisRunID();
    model->showTestOverlay();
    EXPECT_TRUE(errorShown(QStringLiteral("The display under the pointer is unavailable.")));
    EXPECT_EQ(model->analysisRunID(), runID + 1);
}

} // namespace
