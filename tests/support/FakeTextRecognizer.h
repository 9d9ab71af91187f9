#pragma once

#include "capture/TextRecognizing.h"

#include <QSize>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace scryline::test {

// A recogniser that hands back fixed fragments. Runs on the recognition thread like
// the real one; the knobs are set before the extraction starts.
class FakeTextRecognizer final : public TextRecognizing {
public:
    enum class Behaviour {
        answer,            // return `fragments`
        fail,              // throw at once
        waitForCancelling, // block until the cancellation flag is raised, then throw
    };

    std::vector<TextFragment> fragments;
    // When set, answers in place of `fragments`, from the image read.
    std::function<std::vector<TextFragment>(const QImage &)> answerFor;
    Behaviour behaviour = Behaviour::answer;
    // Runs on the recognition thread just before answering.
    std::function<void()> beforeAnswer;

    std::atomic<int> calls{0};
    std::atomic<bool> started{false};

    QSize lastImageSize() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastImageSize;
    }

    QImage::Format lastImageFormat() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastImageFormat;
    }

    // Every image read, in order.
    std::vector<QImage> images() const
    {
        std::lock_guard lock(m_mutex);
        return m_images;
    }

    // The areas each read told apart (recognizeApart), in order.
    std::vector<std::vector<QRegion>> apartAreas() const
    {
        std::lock_guard lock(m_mutex);
        return m_apart;
    }

    std::vector<TextFragment> recognizeApart(const QImage &image, const std::atomic<bool> &cancelled,
                                             const std::vector<QRegion> &apart) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_apart.push_back(apart);
        }
        return recognize(image, cancelled);
    }

    std::vector<TextFragment> recognize(const QImage &image, const std::atomic<bool> &cancelled) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_lastImageSize = image.size();
            m_lastImageFormat = image.format();
            m_images.push_back(image.copy());
        }
        ++calls;
        started = true;
        switch (behaviour) {
        case Behaviour::fail:
            throw std::runtime_error("recogniser failed");
        case Behaviour::waitForCancelling: {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!cancelled.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw std::runtime_error("recognition stopped");
        }
        case Behaviour::answer:
            break;
        }
        if (beforeAnswer)
            beforeAnswer();
        return answerFor ? answerFor(image) : fragments;
    }

private:
    mutable std::mutex m_mutex;
    QSize m_lastImageSize;
    QImage::Format m_lastImageFormat = QImage::Format_Invalid;
    std::vector<QImage> m_images;
    std::vector<std::vector<QRegion>> m_apart;
};

} // namespace scryline::test
