#pragma once

#include "capture/ScreenRepaintWatching.h"

#include <functional>
#include <memory>
#include <vector>

namespace scryline::test {

// Follows nothing by itself: the test says when the area has been drawn again
// (repaint()) and sees which windows each watch was given, whether it was told they
// are gone and whether it still runs. Until they are gone, all of `area` is not drawn.
class FakeRepaintWatcher final : public ScreenRepaintWatching {
public:
    struct Record {
        std::vector<WId> windows;
        std::function<void()> repainted;
        bool ended = false;
        bool gone = false;
        // What the watch says is not drawn again yet once the windows are gone, until
        // the repaint is reported.
        QRegion notDrawn;
        QRegion area;
    };

    // Whether watch() gives a watch at all (false: the window system cannot follow).
    bool available = true;
    // What the windows of each watch take up.
    QRegion area;
    // What compositing() says.
    bool composited = false;

    bool compositing() override { return composited; }

    std::unique_ptr<Watch> watch(const std::vector<WId> &windows, std::function<void()> repainted) override
    {
        if (!available)
            return nullptr;
        auto record = std::make_shared<Record>(Record{windows, std::move(repainted), false, false, QRegion(), area});
        m_records.push_back(record);
        return std::make_unique<FakeWatch>(record);
    }

    size_t watchCount() const { return m_records.size(); }
    const Record &last() const { return *m_records.back(); }
    Record &last() { return *m_records.back(); }
    Record &at(size_t index) { return *m_records.at(index); }

    // Reports the area of the last watch, or of the one at `index`, drawn again, once.
    void repaint() { repaint(m_records.size() - 1); }
    void repaint(size_t index)
    {
        Record &record = *m_records.at(index);
        if (!record.ended && record.repainted)
            std::exchange(record.repainted, nullptr)();
    }

private:
    class FakeWatch final : public Watch {
    public:
        explicit FakeWatch(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
        ~FakeWatch() override { m_record->ended = true; }
        void windowsGone() override { m_record->gone = true; }
        QRegion notYetDrawn() const override
        {
            if (!m_record->repainted)
                return {};
            return m_record->gone ? m_record->notDrawn : m_record->area;
        }

    private:
        std::shared_ptr<Record> m_record;
    };

    std::vector<std::shared_ptr<Record>> m_records;
};

} // namespace scryline::test
