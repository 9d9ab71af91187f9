#pragma once

#include "ui/kit/WindowLeaving.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace scryline::test {

// Takes windows off the screen only as far as the test says: each window handed over
// is kept with its hide, which drawn() runs as the window system would once the
// window's place has been drawn anew.
class FakeWindowLeaving final : public WindowLeaving {
public:
    bool leave(QWidget &window, std::function<void()> hide) override
    {
        if (!accepts)
            return false;
        leaving.push_back({&window, std::move(hide)});
        return true;
    }
    void stay(QWidget &window) override
    {
        stayed.push_back(&window);
        std::erase_if(leaving, [&](const Leaving &each) { return each.window == &window; });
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
    };
    bool accepts = true;
    std::vector<Leaving> leaving;
    std::vector<QPointer<QWidget>> stayed;
};

} // namespace scryline::test
