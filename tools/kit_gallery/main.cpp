// The settings UI kit's gallery: one column per appearance, every kit widget in
// each. `--appearance light|dark` shows one column only. Both columns share their
// values, so choosing in one moves the other at once (a change from elsewhere).

#include "ui/kit/DeviceRows.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/InfoHint.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScrylineMark.h"
#include "ui/kit/ScrylineTheme.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/SlidingPickerGrid.h"
#include "ui/kit/SlidingSegmentedControl.h"
#include "ui/kit/SlidingSwatchRow.h"
#include "ui/kit/StatusPills.h"

#include "model/Options.h"
#include "platform/PortalDesktopPreferences.h"
#include "ui/kit/DesktopPreferences.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCommandLineParser>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>

using namespace scryline;

namespace {

// A plain colour swatch for the swatch rows.
class ColourSwatch : public QWidget {
public:
    ColourSwatch(ScrylineTheme::Role role, QWidget *parent = nullptr) : QWidget(parent), m_role(role) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The role is kept and turned into a colour at paint time. The factory in column() creates
        // the swatch without a parent, so at construction it does not yet belong to a column whose
        // appearance it could take.
        painter.fillRect(rect(), ScrylineTheme::color(m_role).resolved(this));
    }

private:
    ScrylineTheme::Role m_role;
};

// The values behind the bound controls. main() makes one instance and hands it to each column by
// reference, which is what ties the columns together. Each initial string has to be one of the
// values its control offers in column(), such as "bottomRight" in the corner grid.
struct GalleryState {
    KitState<QString> tab{QStringLiteral("capture")};
    KitState<QString> delivery{QStringLiteral("both")};
    KitState<QString> corner{QStringLiteral("bottomRight")};
    KitState<QString> position{QStringLiteral("topRight")};
    KitState<QString> background{QStringLiteral("none")};
    KitState<bool> advancedOpen{false};
    KitState<bool> overlayOpen{true};
};

// Lays widgets out from left to right in a new container. The container has no parent yet; the
// layout or group it is handed to has to take it over.
QWidget *row(const QList<QWidget *> &widgets, int spacing = 10)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    // Without this the style's default margins would inset each row against the widgets placed
    // directly in the column.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        addToRow(layout, widget);
    // Takes up the width that is left over, so the widgets stay together at the left instead of
    // spreading out.
    layout->addStretch(1);
    return container;
}

// Builds one whole column and returns it without a parent; main() adds it to a layout, which takes
// it over. Nothing here is deleted by hand, because the widgets end up as children of the column.
// The state must outlive the returned widget, since the controls are given bindings to it.
QWidget *column(ScrylineAppearance appearance, GalleryState &state)
{
    auto *background = new WindowBackground;
    // Set on the column's root, so one window can show light and dark next to each other whatever
    // the desktop uses.
    ScrylineTheme::setAppearanceOverride(background, appearance);
    auto *layout = new QVBoxLayout(background);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(SettingsGroup::sectionGap);

    // Title band: the mark, both drawn forms.
    auto *mark = new ScrylineMark;
    mark->setFixedSize(36, 36);
    // This mark takes a finished colour instead of a role, so the colour is resolved here for the
    // column's own appearance.
    auto *mono = new ScrylineMonochromeMark(ScrylineTheme::textPrimary().resolved(appearance));
    mono->setFixedSize(36, 24);
    auto *title = new KitText(appearance == ScrylineAppearance::dark ? QStringLiteral("Scryline — dark")
                                                                     : QStringLiteral("Scryline — light"),
                              kitFont(17, QFont::DemiBold), ScrylineTheme::Role::textPrimary);
    auto *pill = new ReadinessPill(ReadinessState::ready);
    layout->addWidget(row({mark, mono, title, pill}, 12));

    // These are the stored values; the labels are derived from them below. The initial tab,
    // "capture", has to stay in the list.
    const QStringList tabs = {"general", "capture", "output", "account"};
    auto *tabControl = new SlidingSegmentedControl(
        tabs, state.tab.binding(), std::function<QString(const QString &)>([](const QString &v) {
            // Works on a copy because v is const. "general" becomes "General". Indexing the first
            // character needs a string that is not empty, which holds for the four tabs above.
            QString t = v;
            t[0] = t[0].toUpper();
            return t;
        }),
        88, QStringLiteral("settingsTab"), QStringLiteral("Settings section"));
    layout->addWidget(tabControl);

    // Pills.
    auto *pills = new SettingsGroup(
        QStringLiteral("Status"), QStringLiteral("statusGroup"),
        {new SettingsRow(QStringLiteral("Readiness"), QStringLiteral("Every mood of the readiness pill"), {},
                         row({new ReadinessPill(ReadinessState::ready), new ReadinessPill(ReadinessState::ready, true),
                              new ReadinessPill(ReadinessState::needsService)},
                             6)),
         new CardDivider,
         new SettingsRow(QStringLiteral("Service"), std::nullopt, {},
                         row({new StatusPill(true, false), new StatusPill(false, false), new StatusPill(true, true),
                              new StatusPillNew(true, false, "Connected", "Offline", "Checking", "servicePill")},
                             6))});
    layout->addWidget(pills);

    // Rows with controls, a disclosure, the picker grid and swatches.
    auto *deliveryControl = new SlidingSegmentedControl(
        QStringList{"screen", "clipboard", "both"}, state.delivery.binding(),
        std::function<QString(const QString &)>([](const QString &v) {
            // The last branch takes whatever is left, which among the three offered values is
            // "both". A fourth value would need its own case here or it would be labelled "Both"
            // too.
            return v == "screen" ? QStringLiteral("Screen") : v == "clipboard" ? QStringLiteral("Clipboard") : QStringLiteral("Both");
        }),
        84, QStringLiteral("delivery"), QStringLiteral("Delivery"));
    // The toggle and the slider get no binding from GalleryState. What is set here is a starting
    // value for this column alone, and moving one does not move its twin in the other column.
    auto *toggle = scrylineToggleStyle();
    toggle->setChecked(true);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setFixedWidth(140);
    // A QSlider runs from 0 to 99 unless told otherwise, so 60 puts the handle a little past the
    // middle.
    slider->setValue(60);
    scrylineAccentControl(slider);
    // Each inner list is one row of the grid, from top to bottom, so the place of a string here
    // decides where its cell appears. The initial value "topRight" is the last cell of the first
    // row.
    const QList<QList<QString>> positions = {{"topLeft", "top", "topRight"},
                                             {"left", "center", "right"},
                                             {"bottomLeft", "bottom", "bottomRight"}};
    auto *positionGrid = new SlidingPickerGrid(positions, state.position.binding(), QSizeF(32, 22),
                                               QStringLiteral("overlayPosition"), QStringLiteral("Overlay position"),
                                               std::function<QString(const QString &)>([](const QString &v) { return v; }));
    const QList<QList<QString>> corners = {{"topLeft", "topRight"}, {"bottomLeft", "bottomRight"}};
    auto *cornerGrid = new SlidingPickerGrid(corners, state.corner.binding(), QSizeF(32, 22),
                                             QStringLiteral("hotCorner"), QStringLiteral("Hot corner"),
                                             std::function<QString(const QString &)>([](const QString &v) { return v; }));
    // Matched by index with backgroundRoles below, so both lists must keep the same length and
    // order: "card" is at index 1 and gets surfaceCard, "inset" is at index 4 and gets
    // previewDesktopStart.
    const QList<QString> backgrounds = {"none", "card", "accent", "warning", "inset"};
    // The first role belongs to "none", which the factory answers before it looks up a role. It
    // still has to stay: without it "card" would get accentFill and "inset" would point past the
    // end.
    const QList<ScrylineTheme::Role> backgroundRoles = {ScrylineTheme::Role::surfaceInset, ScrylineTheme::Role::surfaceCard,
                                                        ScrylineTheme::Role::accentFill, ScrylineTheme::Role::warning,
                                                        ScrylineTheme::Role::previewDesktopStart};
    // The factory captures both lists by value. They are locals of column(), so references to them
    // would dangle if a swatch were made after this function has returned.
    auto *swatches = new SlidingSwatchRow(
        QStringLiteral("Background"), backgrounds, state.background.binding(),
        std::function<QString(const QString &)>([](const QString &v) { return v == "none" ? QStringLiteral("None") : v; }),
        QStringLiteral("overlayBackground"),
        SlidingSwatchRow::SwatchFactory<QString>([backgrounds, backgroundRoles](const QString &v) -> QWidget * {
            if (v == "none")
                return new NoBackgroundSwatch;
            // indexOf() gives -1 for an unknown string, and at() does not accept that. The lookup
            // therefore relies on v coming from the list of backgrounds.
            return new ColourSwatch(backgroundRoles.at(backgrounds.indexOf(v)));
        }));

    // The summaries of both headers are fixed sample text. They are not derived from the state, so
    // choosing another position leaves "Top right" standing.
    auto *overlayHeader = new DisclosureHeader(QStringLiteral("Overlay"), QStringLiteral("Top right · 12 s · Medium"),
                                               state.overlayOpen.binding(), QStringLiteral("overlayDisclosure"));
    auto *advancedHeader = new DisclosureHeader(QStringLiteral("Advanced"), QStringLiteral("Dwell 0.6 s"),
                                                state.advancedOpen.binding(), QStringLiteral("advancedDisclosure"));
    // Gathers the controls made above into rows. A divider is a separate entry in the list, so a
    // row that is added or removed takes its divider with it.
    auto *output = new SettingsGroup(
        QStringLiteral("Output"), QStringLiteral("outputGroup"),
        {new SettingsRow(QStringLiteral("Deliver answers to"), QStringLiteral("Where a finished answer goes"),
                         QStringLiteral("deliveryRow"), deliveryControl),
         new CardDivider,
         new SettingsRow(QStringLiteral("Play a sound"), std::nullopt, QStringLiteral("soundRow"), toggle),
         new CardDivider,
         new SettingsRow(QStringLiteral("Dismiss after"), QStringLiteral("12 seconds"), {}, slider),
         new CardDivider, overlayHeader,
         new SettingsRow(QStringLiteral("Position"), QStringLiteral("Where the overlay appears"), {}, positionGrid),
         new CardDivider,
         new SettingsRow(QStringLiteral("Hot corner"), QStringLiteral("A long helper line that is cut at its end because it is far too long for one line"), {}, cornerGrid),
         new CardDivider, new SettingsRow(QStringLiteral("Appearance"), std::nullopt, {}, swatches), new CardDivider,
         advancedHeader});
    auto *hint = new InfoHint(QStringLiteral("Screen text and images are sent to Scryline's service only when you "
                                             "trigger an analysis; nothing is kept on the service."),
                              QStringLiteral("privacyInfo"));
    layout->addWidget(row({new SectionEyebrow(QStringLiteral("Hints")), hint, new Tag(QStringLiteral("beta")),
                           new ValueText(QStringLiteral("0.60 s"))},
                          8));
    // The order of the addWidget() calls decides what is shown where, not the order of creation.
    // The output group was built before the hints but is added after them, so it appears below.
    layout->addWidget(output);

    // Buttons.
    layout->addWidget(row({new PrimaryButton(QStringLiteral("Continue")),
                           new PrimaryButton(QStringLiteral("Continue"), {}, false),
                           new SecondaryButton(QStringLiteral("Sign Out")),
                           new SecondaryButton(QStringLiteral("Retry"), {}, std::nullopt, false),
                           new DestructiveButton(QStringLiteral("Delete Account")),
                           new TextButton(QStringLiteral("Learn more")),
                           new TextButton(QStringLiteral("Not now"), {}, true, true)},
                          8));

    // Devices and the settings card.
    LinkedDevice current{"d1", "Ada's ThinkPad", DeviceKind::laptop, "Debian 12", true, std::nullopt, {}};
    // The tags in the name show that it is treated as plain text: a label that took it for rich
    // text would swallow them and print the words in bold. This entry also leaves out the system
    // name that the first device has.
    LinkedDevice other{"d2", "Workstation <b>not bold</b>", DeviceKind::desktop, std::nullopt, false, std::nullopt, {}};
    // The second row is given names for a toggle and a remove control; the current device's row is
    // not.
    auto *devices = new SettingsGroup(
        QStringLiteral("Devices"), QStringLiteral("devicesGroup"),
        {new DeviceRow(current, QStringLiteral("Debian 12 · active now"), QStringLiteral("deviceRow_d1")),
         new CardDivider,
         new DeviceRow(other, QStringLiteral("Last seen 3 days ago"), QStringLiteral("deviceRow_d2"),
                       QStringLiteral("deviceToggle_d2"), QStringLiteral("deviceRemove_d2"))});
    layout->addWidget(devices);
    // Kept in a variable because the attention ring is attached to this card after it has been
    // placed.
    auto *ringed = new SettingsCard(
        {new KitText(QStringLiteral("A settings card, with the attention ring around it."), kitFont(12.5),
                     ScrylineTheme::Role::textSecondary, KitText::Lines::wrap),
         new DisclosureRow(QStringLiteral("Sent"), QStringLiteral("text or image")),
         new TakeoverDeviceRow(TakeoverDevice{"Office desktop", DeviceKind::unknown, std::nullopt, std::nullopt},
                               QStringLiteral("Signed in 2 hours ago"))});
    // Adding the card makes it a child of the column, so it already has its parent when the blink
    // is created for it.
    layout->addWidget(ringed);
    (new AttentionBlink(ringed))->setActive(true);
    // Collects spare height at the bottom; otherwise a tall window would stretch the gaps between
    // the groups.
    layout->addStretch(1);
    return background;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption appearanceOption("appearance", "Show one appearance only: light or dark.", "name");
    parser.addOption(appearanceOption);
    parser.addHelpOption();
    // For --help or an unknown option this prints a message and ends the program, so no window is
    // built in those cases.
    parser.process(app);

    // Reduce Motion follows the desktop (or SCRYLINE_REDUCE_MOTION).
    PortalDesktopPreferences desktop(DesktopPreferences::shared());
    // Started before the first widget is built. The object lives on the stack of main(), so it
    // stays in place until the event loop has ended.
    desktop.start();

    // Declared before the window on purpose of lifetime: locals are destroyed in reverse order, so
    // the widgets holding bindings are gone before the state they refer to.
    GalleryState state;
    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Scryline kit gallery"));
    window.setFrameShape(QFrame::NoFrame);
    // Lets the content follow the size of the viewport, so the columns fill a window that is made
    // larger.
    window.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString only = parser.value(appearanceOption);
    // Each test rules out the opposite name. Without the option the value is empty and passes
    // both, giving two columns; "light" passes this test and fails the next.
    if (only != QLatin1String("dark"))
        layout->addWidget(column(ScrylineAppearance::light, state));
    if (only != QLatin1String("light"))
        layout->addWidget(column(ScrylineAppearance::dark, state));
    // Called once the layout is filled, as QScrollArea expects; the scroll area owns the content
    // from here on.
    window.setWidget(content);
    // Allows 700 pixels for each column. The height comes from the size hint, which is meaningful
    // only after the columns have been added.
    window.resize(only.isEmpty() ? 1400 : 700, content->sizeHint().height());
    window.show();
    return app.exec();
}
