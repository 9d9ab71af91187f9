#pragma once

#include "ui/kit/ScrylineTheme.h"

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

class QMenu;

namespace scryline {

// How the user activated the tray item.
struct ScrylineStatusClick {
    // The context button (or the tray host's context request).
    bool secondary = false;
    // The Control key was held.
    bool control = false;
};

// One item in the desktop's tray: Scryline's icon. Shown from creation until the
// tray removes it.
class ScrylineStatusItem : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setImage(const QIcon &image) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // Where the icon is on the screen (global coordinates); empty when the tray host
    // does not say.
    virtual QRect geometry() const = 0;
    // The appearance the icon is seen in: the panel's it sits on, not Scryline's
    // own, which the user may have set the other way.
    virtual ScrylineAppearance effectiveAppearance() const = 0;
    // Opens `menu` under the icon (at the pointer when the icon's place is unknown);
    // returns at once.
    virtual void popUpMenu(QMenu &menu) = 0;

signals:
    void clicked(scryline::ScrylineStatusClick click);
    // effectiveAppearance() is another now.
    void effectiveAppearanceChanged();
};

// The desktop's tray, as the status item controller sees it.
class ScrylineStatusBarProviding : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A new item, shown at once (as soon as there is a tray to show it in).
    virtual std::unique_ptr<ScrylineStatusItem> statusItem() = 0;
    // Takes the item out of the tray; the caller then drops it.
    virtual void removeStatusItem(ScrylineStatusItem &item) = 0;
    // Whether the desktop has a tray to show an item in at all.
    virtual bool isAvailable() const = 0;

signals:
    // A tray came or went (a panel started or ended): isAvailable() may be another
    // now. Items made earlier show themselves in a tray that came.
    void availabilityChanged();
};

} // namespace scryline
