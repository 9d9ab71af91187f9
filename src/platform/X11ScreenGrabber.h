#pragma once

#include "capture/ScreenGrabbing.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QRect>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

namespace scryline {

// Reads the root window over an XCB connection of its own, on a worker thread that
// keeps the connection (and its shared-memory segment) between grabs. prepare()
// readies a segment of the largest monitor when the server offers MIT-SHM to this
// client; a frame read through it is not copied: the image borrows the segment and
// hands it back when its last copy goes, and its pages go back to the system until
// prepare() touches them again. release() lets the segment go altogether. A grab
// that finds no free segment ready reads plain GetImage strips into memory of the
// frame's own, which goes with the frame.
class X11ScreenGrabber final : public ScreenGrabbing {
public:
    enum class Transfer { sharedMemoryWhenOffered, plainGetImage };

    explicit X11ScreenGrabber(Transfer transfer = Transfer::sharedMemoryWhenOffered);
    ~X11ScreenGrabber() override;
    X11ScreenGrabber(const X11ScreenGrabber &) = delete;
    X11ScreenGrabber &operator=(const X11ScreenGrabber &) = delete;

    // The process's grabber, shared by the capture and its warm-up so that the
    // warm-up's work serves the next capture.
    static std::shared_ptr<X11ScreenGrabber> shared();

    QCoro::Task<std::optional<QRect>> monitorRect(DisplayID displayID) override;
    QCoro::Task<QImage> grab(QRect rect) override;
    QCoro::Task<std::vector<TitleBar>> titleBars(QRect rect) override;
    // Also makes the segment's pages resident again after a frame gave them back.
    QCoro::Task<bool> prepare() override;
    // Detaches the segment the next grab would use; one lent to a frame goes with the
    // frame. Grabs read in strips until prepare() makes a segment anew.
    QCoro::Task<void> release() override;

    // Whether the root window can be read: a 1×1 read on the grabber's own connection,
    // waited for on the calling thread. A success is kept for the life of the
    // grabber, since nothing withdraws it during an X session; a failure (no server
    // to reach) is tried again on the next call.
    bool rootIsReadable();

    // Whether a shared-memory segment is attached for the next grab.
    bool usesSharedMemory() const;
    // Rows of server pixels made opaque so far: the per-pixel pass over each frame,
    // which prepare() leaves out.
    qint64 rowsMadeOpaque() const;

private:
    struct Worker;

    QThreadPool m_pool; // one thread that never expires: the worker's connection lives on it
    std::shared_ptr<Worker> m_worker;
    std::atomic<bool> m_rootReadable{false};
};

} // namespace scryline
