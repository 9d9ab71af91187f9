// Shows the settings panes on settings held in memory: nothing is applied or
// stored. Both appearances side by side; --pane and --preset pick what is shown.

#include "platform/CanberraEventSound.h"
#include "platform/PortalDesktopPreferences.h"
#include "platform/X11KeyboardLayout.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/settings/CapturePane.h"
#include "ui/settings/OutputPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace scryline;

namespace {

// Shared by the columns that are shown: main() fills in the settings once, then each pane gets
// bindings to the same two values.
struct GalleryState {
    KitState<AppSettings> settings;
    KitState<std::optional<QString>> caption;
};

// The Output pane; the notification switch answers at once, as if allowed.
QWidget *outputColumn(ScrylineAppearance appearance, GalleryState &state, bool expand)
{
    auto *background = new WindowBackground;
    ScrylineTheme::setAppearanceOverride(background, appearance);
    auto *layout = new QVBoxLayout(background);
    layout->setContentsMargins(24, 20, 24, 24);
    // Captured by value below, so the handler does not depend on the state parameter, which is
    // gone once this function has returned.
    KitState<AppSettings> settings = state.settings;
    OutputPane::Inputs inputs{state.settings.binding(), state.caption.binding(),
                              [settings](bool enabled) mutable -> QCoro::Task<bool> {
                                  // Starts from the current settings and writes the whole struct
                                  // back, so a change of this one switch keeps everything chosen
                                  // in the meantime.
                                  AppSettings next = settings.value();
                                  next.notifyOnCopy = enabled;
                                  settings.set(next);
                                  // Tells the pane that notifications are allowed. Nothing is
                                  // awaited on the way, so the result is ready as soon as the call
                                  // returns.
                                  co_return true;
                              }};
    auto *pane = new OutputPane(std::move(inputs));
    if (expand) {
        // Opens the groups through their own buttons, as a user would, so the pane's handlers run.
        // The strings must match the buttons' object names: findChild() returns null for an
        // unknown name, and the result is used directly.
        pane->findChild<QAbstractButton *>(QStringLiteral("appearanceDisclosure"))->click();
        pane->findChild<QAbstractButton *>(QStringLiteral("behaviourDisclosure"))->click();
    }
    layout->addWidget(pane);
    layout->addStretch(1);
    return background;
}

// The Capture pane's counterpart of outputColumn(). The two flags are applied by clicking the
// finished pane's buttons, so they need the pane to exist first.
QWidget *column(ScrylineAppearance appearance, GalleryState &state, bool hotKey, bool expandAdvanced)
{
    auto *background = new WindowBackground;
    ScrylineTheme::setAppearanceOverride(background, appearance);
    auto *layout = new QVBoxLayout(background);
    layout->setContentsMargins(24, 20, 24, 24);
    CapturePane::Inputs inputs{state.settings.binding(), state.caption.binding(), false, true,
                               {std::make_shared<X11KeyboardLayout>(), CanberraEventSound::bell(), {}}};
    // The inputs are moved into the pane and must not be used after this line.
    auto *pane = new CapturePane(std::move(inputs));
    if (hotKey)
        pane->findChild<QAbstractButton *>(QStringLiteral("activationMode_hotkey"))->click();
    if (expandAdvanced)
        pane->findChild<QAbstractButton *>(QStringLiteral("advancedDisclosure"))->click();
    layout->addWidget(pane);
    layout->addStretch(1);
    return background;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption presetOption("preset", "The chosen preset: mcq, summary, custom or leetcode.", "raw");
    QCommandLineOption hotKeyOption("shortcut", "Show the keyboard shortcut instead of the hot corner.");
    // With --output the same flag opens the appearance and behaviour groups instead.
    QCommandLineOption advancedOption("advanced", "Open the Advanced group.");
    QCommandLineOption highlightOption("highlight", "Show the custom prompt's attention ring.");
    QCommandLineOption outputOption("output", "Show the Output pane instead of the Capture pane.");
    QCommandLineOption darkOption("dark", "Show the dark appearance only.");
    QCommandLineOption lightOption("light", "Show the light appearance only.");
    QCommandLineOption backgroundOption("background", "The overlay background: graphite, slate, blue, light, none.",
                                        "raw");
    QCommandLineOption deliveryOption("delivery", "The delivery: screen, clipboard or both.", "raw");
    parser.addOptions({presetOption, hotKeyOption, advancedOption, highlightOption, outputOption, darkOption,
                       lightOption, backgroundOption, deliveryOption});
    parser.addHelpOption();
    parser.process(app);

    PortalDesktopPreferences desktop(DesktopPreferences::shared());
    desktop.start();

    GalleryState state;
    // Changes are collected in a local copy and published once below, so a pane never sees a
    // half-applied set of options.
    AppSettings settings = AppSettings::defaults();
    if (parser.isSet(presetOption)) {
        // Compares with the raw values, exactly and with case. A name that matches no preset
        // leaves the default in place without a message.
        for (Preset preset : allCases<Preset>()) {
            if (rawValue(preset) == parser.value(presetOption))
                settings.preset = preset;
        }
    }
    // Needs no isSet() test: a value that matches no style changes nothing. The delivery loop
    // below works the same way.
    for (OverlayBackgroundStyle style : allCases<OverlayBackgroundStyle>()) {
        if (rawValue(style) == parser.value(backgroundOption))
            settings.overlayBackground = style;
    }
    for (DeliveryMode mode : allCases<DeliveryMode>()) {
        if (rawValue(mode) == parser.value(deliveryOption))
            settings.deliveryMode = mode;
    }
    // Has to come before the columns are built, so that they start out with the options from the
    // command line.
    state.settings.set(settings);

    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Scryline pane gallery"));
    window.setFrameShape(QFrame::NoFrame);
    window.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        // Each flag drops the opposite appearance: --dark skips the light column. Given together
        // they skip both and the window stays empty.
        if ((appearance == ScrylineAppearance::light && parser.isSet(darkOption))
            || (appearance == ScrylineAppearance::dark && parser.isSet(lightOption)))
            continue;
        // This branch passes on --advanced alone; --shortcut and --highlight concern the Capture
        // pane and have no effect here.
        if (parser.isSet(outputOption)) {
            layout->addWidget(outputColumn(appearance, state, parser.isSet(advancedOption)));
            continue;
        }
        QWidget *page = column(appearance, state, parser.isSet(hotKeyOption), parser.isSet(advancedOption));
        // Found by type, not by name. This works because column() has already put the pane into
        // the page's layout, which made it a child of the page.
        if (parser.isSet(highlightOption))
            page->findChild<CapturePane *>()->setHighlightCustomPrompt(true);
        layout->addWidget(page);
    }
    window.setWidget(content);
    // Only two Output columns side by side get 1760 pixels. A single column and both Capture
    // columns use 1300.
    window.resize(parser.isSet(outputOption) && !parser.isSet(darkOption) && !parser.isSet(lightOption) ? 1760 : 1300, 980);
    window.show();
    return app.exec();
}
