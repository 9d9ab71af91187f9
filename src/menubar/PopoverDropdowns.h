#pragma once

#include "base/EnumRaw.h"
#include "model/AppSettings.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace scryline {

// The popover's two dropdowns.
enum class PopoverDropdownID { preset, trigger };

} // namespace scryline

SCRYLINE_ENUM_RAW_VALUES(scryline::PopoverDropdownID, {scryline::PopoverDropdownID::preset, "preset"},
    {scryline::PopoverDropdownID::trigger, "trigger"})

namespace scryline {

// One choice of a dropdown.
struct PopoverDropdownItem {
    QString id; // unique in its dropdown; also the row's identifier
    QString title;
    QString spokenTitle;
    std::optional<QString> sectionHeader; // drawn above the row when present
    bool isSelected = false;
    std::function<void()> apply;
};

// The list sizes, in pixels.
struct PopoverDropdownMetrics {
    static constexpr int width = 172;
    static constexpr int rowHeight = 26;
    static constexpr int sectionHeaderHeight = 20;
    static constexpr int verticalPadding = 6;
    static constexpr int cornerRadius = 8;
    static constexpr int gap = 4;
    static constexpr int edgeInset = 8;

    static int height(int rows, int headers) { return rows * rowHeight + headers * sectionHeaderHeight + 2 * verticalPadding; }
    // Where the list's top-left corner goes, in an area of `area`, for a trigger at
    // `trigger`: under it with its right edge on the trigger's, pulled up to keep
    // clear of the bottom and kept inside both sides (the left one winning).
    static QPoint placement(const QRect &trigger, int listHeight, const QSize &area);
};

struct PopoverDropdownSpec {
    PopoverDropdownID id = PopoverDropdownID::preset;
    QString title; // "Preset" or "Trigger"
    QList<PopoverDropdownItem> items;

    int headerCount() const;
    // The first selected item; 0 when none is.
    int selectedIndex() const;
    int listHeight() const { return PopoverDropdownMetrics::height(int(items.size()), headerCount()); }
};

// Applies an edit of the settings (the popover's settings write).
using PopoverSettingsEdit = std::function<void(const std::function<void(AppSettings &)> &edit)>;

// The Preset dropdown: the four presets, the stored one selected.
PopoverDropdownSpec presetDropdownSpec(const AppSettings &settings, const PopoverSettingsEdit &apply);
// The Trigger dropdown: the four hot corners under "Hot corner", then the keyboard
// shortcut under "Keyboard shortcut"; the stored trigger selected.
PopoverDropdownSpec triggerDropdownSpec(const AppSettings &settings, const PopoverSettingsEdit &apply);

// Which dropdown is open and which row is highlighted; shared by the popover's
// host, its view and its dropdown widgets. Main thread.
class PopoverDropdownController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<scryline::PopoverDropdownID> open READ open NOTIFY openChanged)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)

public:
    using QObject::QObject;

    std::optional<PopoverDropdownID> open() const { return m_open; }
    int highlighted() const { return m_highlighted; }
    // Whether open and close fade quickly instead of travelling.
    bool reduceMotion = false;
    // Whether the last change of `open` is to be animated.
    bool animatesChange() const { return m_animated; }

    // A trigger's click: opens `spec` (switching straight from the other one) with
    // the highlight on its selected row, or closes it when it is the open one.
    // `commit` applies the item at an index until the list closes.
    void toggle(const PopoverDropdownSpec &spec, std::function<void(int index)> commit);
    void close();
    void closeImmediately();
    void highlight(int index);
    // A key while the popover is shown (Qt::Key); true when an open list took it.
    bool handleKey(int key);

signals:
    void openChanged();
    void highlightedChanged();

private:
    void setOpen(std::optional<PopoverDropdownID> open, bool animated);
    void setHighlighted(int index);
    void move(int delta);
    void commitHighlighted();

    std::optional<PopoverDropdownID> m_open;
    int m_highlighted = 0;
    int m_itemCount = 0;
    std::function<void(int)> m_commit;
    bool m_animated = false;
};

} // namespace scryline
