#pragma once

#include "ui/kit/WindowLeaving.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace scryline::test {

// Takes windows off the screen only as far as the test says: each window handed over
// is kept with its hide, which drawn() runs as the window system would once the
// window's place has been drawn anew. As the window system's record does, a hide runs
// only while its leaving is under way: once, and not once the window stayed.
class FakeWindowLeaving final : public WindowLeaving {
public:
    bool leave(QWidget &window, std::function<void()> hide) override
    {
        if (!accepts)
            return false;
        auto underWay = std::make_shared<bool>(true);
        leaving.push_back({&window,
            [underWay, hide = std::move(hide)] {
                if (std::exchange(*underWay, false) && hide)
                    hide();
            },
            underWay});
        return true;
    }
    void stay(QWidget &window) override
    {
        stayed.push_back(&window);
        std::erase_if(leaving, [&](const Leaving &each) {
            if (each.window != &window)
                return false;
            *each.underWay = false;
            return true;
        });
    }
    bool isLeaving(const QWidget &window) const override
    {
        return std::ranges::any_of(leaving, [&](const Leaving &each) { return each.window == &window; });
    }

    // The place of the window handed over `index`th among those still leaving is
    // drawn anew.
    void drawn(size_t index = 0)
    {
        const Leaving done = leaving.at(index);
        leaving.erase(leaving.begin() + qsizetype(index));
        done.hide();
    }

    struct Leaving {
        QPointer<QWidget> window;
        std::function<void()> hide;
        std::shared_ptr<bool> underWay;
    };
    bool accepts = true;
    std::vector<Leaving> leaving;
    std::vector<QPointer<QWidget>> stayed;
};

} // namespace scryline::test
