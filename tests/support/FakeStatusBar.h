#pragma once

#include "menubar/ScrylineStatusBarProviding.h"

#include <QImage>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <vector>

namespace scryline::test {

// A tray item that records what it was given.
class FakeStatusItem final : public ScrylineStatusItem {
public:
    int imageCount = 0;
    QIcon image;
    QString toolTip;
    QRect place;
    ScrylineAppearance appearance = ScrylineAppearance::light;
    QPointer<QMenu> poppedUpMenu;
    int menuPopUps = 0;
    bool removed = false;

    void setImage(const QIcon &newImage) override
    {
        ++imageCount;
        image = newImage;
    }
    void setToolTip(const QString &text) override { toolTip = text; }
    QRect geometry() const override { return place; }
    ScrylineAppearance effectiveAppearance() const override { return appearance; }
    void popUpMenu(QMenu &menu) override
    {
        ++menuPopUps;
        poppedUpMenu = &menu;
    }

    // The icon's bitmap at `pixels` across (16 points at a device pixel ratio).
    QImage bitmap(int pixels) const { return image.pixmap(QSize(16, 16), pixels / 16.0).toImage(); }
    void click(bool secondary = false, bool control = false) { emit clicked(ScrylineStatusClick{secondary, control}); }
    // The panel under the icon turns `newAppearance`.
    void changeAppearance(ScrylineAppearance newAppearance)
    {
        appearance = newAppearance;
        emit effectiveAppearanceChanged();
    }
};

// A tray that hands out FakeStatusItems and keeps track of the ones in it.
class FakeStatusBar final : public ScrylineStatusBarProviding {
public:
    bool available = true;
    int created = 0;
    int removals = 0;
    QPointer<FakeStatusItem> current;

    std::unique_ptr<ScrylineStatusItem> statusItem() override
    {
        ++created;
        auto item = std::make_unique<FakeStatusItem>();
        current = item.get();
        return item;
    }
    void removeStatusItem(ScrylineStatusItem &item) override
    {
        ++removals;
        static_cast<FakeStatusItem &>(item).removed = true;
        if (current == &item)
            current = nullptr;
    }
    bool isAvailable() const override { return available; }
};

} // namespace scryline::test
