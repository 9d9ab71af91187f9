// Shows the settings panes on settings held in memory: nothing is applied or
// stored. Both appearances side by side; --pane and --preset pick what is shown.

#include "platform/CanberraBell.h"
#include "platform/PortalDesktopPreferences.h"
#include "platform/X11KeyboardLayout.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/settings/CapturePane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace scryline;

namespace {

struct GalleryState {
    KitState<AppSettings> settings;
    KitState<std::optional<QString>> caption;
};

QWidget *column(ScrylineAppearance appearance, GalleryState &state, bool hotKey, bool expandAdvanced)
{
    auto *background = new WindowBackground;
    ScrylineTheme::setAppearanceOverride(background, appearance);
    auto *layout = new QVBoxLayout(background);
    layout->setContentsMargins(24, 20, 24, 24);
    CapturePane::Inputs inputs{state.settings.binding(), state.caption.binding(), false, true,
                               {std::make_shared<X11KeyboardLayout>(), std::make_shared<CanberraBell>(), {}}};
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
    QCommandLineOption advancedOption("advanced", "Open the Advanced group.");
    QCommandLineOption highlightOption("highlight", "Show the custom prompt's attention ring.");
    parser.addOptions({presetOption, hotKeyOption, advancedOption, highlightOption});
    parser.addHelpOption();
    parser.process(app);

    PortalDesktopPreferences desktop(DesktopPreferences::shared());
    desktop.start();

    GalleryState state;
    AppSettings settings = AppSettings::defaults();
    if (parser.isSet(presetOption)) {
        for (Preset preset : allCases<Preset>()) {
            if (rawValue(preset) == parser.value(presetOption))
                settings.preset = preset;
        }
    }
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
        QWidget *page = column(appearance, state, parser.isSet(hotKeyOption), parser.isSet(advancedOption));
        if (parser.isSet(highlightOption))
            page->findChild<CapturePane *>()->setHighlightCustomPrompt(true);
        layout->addWidget(page);
    }
    window.setWidget(content);
    window.resize(1300, 980);
    window.show();
    return app.exec();
}
