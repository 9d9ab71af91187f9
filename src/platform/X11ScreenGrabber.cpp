#include "platform/X11ScreenGrabber.h"

#include <QtConcurrent/QtConcurrentRun>

#include "base/Background.h"
#include "model/ScrylineError.h"
#include "platform/X11DisplayID.h"
#include "platform/X11Support.h"
#include "platform/X11TitleBars.h"

#include <QtEndian>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Linux 5.14 and later; older headers lack it, older kernels refuse it (EINVAL).
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace scryline {

namespace {

// Takes ownership of a reply and of its error; a reply that came with an error is a
// failure. The reply must be fetched in a statement of its own before this is
// called: as an argument beside `error`, `error` may be read before the call fills it.
template <typename T>
XcbReply<T> checkedReply(T *reply, xcb_generic_error_t *error)
{
    XcbReply<T> owned = xcbReply(reply);
    if (error || !reply) {
        std::free(error);
        throw ScrylineError::captureFailed();
    }
    return owned;
}

} // namespace

namespace {

// A connection shared by the grabber and the segments it has lent out, closed when
// the last of them lets it go.
using SharedConnection = std::shared_ptr<xcb_connection_t>;

// A shared-memory segment attached on the server. While a frame borrows it
// (`lent`), grabs read in strips and prepare() makes another; the frame's cleanup
// hands it back.
struct Segment {
    Segment(SharedConnection c, xcb_shm_seg_t i, uchar *a, size_t s) : connection(std::move(c)), id(i), address(a), size(s) {}
    ~Segment()
    {
        // The server lets go of its side too; the segment was marked for removal when
        // it was made, so its memory goes with the last detach.
        if (!xcb_connection_has_error(connection.get())) {
            xcb_shm_detach(connection.get(), id);
            xcb_flush(connection.get());
        }
        shmdt(address);
    }
    Segment(const Segment &) = delete;
    Segment &operator=(const Segment &) = delete;

    const SharedConnection connection;
    const xcb_shm_seg_t id;
    uchar *const address;
    const size_t size;
    std::atomic<bool> lent{false};
};

// What a frame over a segment holds: the segment, handed back when the frame goes.
struct SegmentLoan {
    std::shared_ptr<Segment> segment;
};

void returnSegment(void *info)
{
    auto *loan = static_cast<SegmentLoan *>(info);
    Segment &segment = *loan->segment;
    // The pages go back to the system, on the server's side too, until prepare()
    // touches them again: a frame is let go once its smaller copies are made, and the
    // recognition that follows is the most memory a run holds. (A segment the grabber
    // has replaced meanwhile goes altogether below.)
    if (loan->segment.use_count() > 1)
        madvise(segment.address, segment.size, MADV_REMOVE);
    segment.lent.store(false, std::memory_order_release);
    delete loan;
}

// Rows of a frame read without the segment come in strips of about this many bytes:
// small enough that the connection's buffer for each answer is reused from the heap
// instead of being mapped afresh (the application hands blocks of a megabyte or more
// straight back to the system), large enough that the strips of a frame are few.
constexpr size_t stripBytes = size_t(256) << 10;
// The size of a huge page on the machines this runs on.
constexpr size_t hugePageBytes = size_t(2) << 20;

// A frame's own memory, mapped for it alone and unmapped when its image goes.
struct FrameMapping {
    void *base;
    size_t length;
};

void unmapFrame(void *info)
{
    auto *mapping = static_cast<FrameMapping *>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

// An image of `size` whose memory goes back to the system the moment the image and
// every copy of it are gone, instead of staying with the allocator. It lies on huge
// pages where the kernel offers them: written for the first time, a frame of tens of
// megabytes is thousands of page faults otherwise, which on some virtual machines
// cost several times the reading of the pixels. Without them it is simply a mapping
// of small pages.
QImage frameImage(QSize size)
{
    const qsizetype stride = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    const size_t length = bytes + hugePageBytes; // room to start on a huge-page boundary
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw ScrylineError::captureFailed();
    auto *start = reinterpret_cast<uchar *>(
        (reinterpret_cast<uintptr_t>(base) + hugePageBytes - 1) & ~(uintptr_t(hugePageBytes) - 1));
    madvise(start, bytes, MADV_HUGEPAGE); // a wish; refused, the pages are small
    auto *mapping = new FrameMapping{base, length};
    QImage image(start, size.width(), size.height(), stride, QImage::Format_RGB32, &unmapFrame, mapping);
    if (image.isNull()) {
        unmapFrame(mapping);
        throw ScrylineError::captureFailed();
    }
    return image;
}

} // namespace

struct X11ScreenGrabber::Worker {
    explicit Worker(Transfer t) : transfer(t) {}
    ~Worker() { disconnect(); }

    struct Monitor {
        DisplayID displayID;
        QRect rect;
    };

    const Transfer transfer;
    SharedConnection link;
    xcb_connection_t *connection = nullptr; // link's, for brevity
    const xcb_setup_t *setup = nullptr;
    xcb_screen_t *screen = nullptr;
    bool sharedMemoryOffered = false;
    std::shared_ptr<Segment> segment; // the one the next grab uses, unless lent
    std::atomic<bool> sharedMemoryAttached{false};
    // Rows of server pixels made opaque so far (each frame's per-pixel pass).
    std::atomic<qint64> rowsMadeOpaque{0};

    void connect()
    {
        if (connection && !xcb_connection_has_error(connection))
            return;
        disconnect();
        int screenNumber = 0;
        link = SharedConnection(xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
        connection = link.get();
        if (xcb_connection_has_error(connection)) {
            disconnect();
            throw ScrylineError::captureFailed();
        }
        setup = xcb_get_setup(connection);
        screen = x11Screen(connection, screenNumber);
        if (!screen) {
            disconnect();
            throw ScrylineError::captureFailed();
        }
        if (transfer == Transfer::sharedMemoryWhenOffered) {
            const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
            sharedMemoryOffered = shm && shm->present;
        }
    }

    void disconnect()
    {
        releaseSegment();
        link.reset(); // closed now unless a frame still borrows a segment over it
        connection = nullptr;
        setup = nullptr;
        screen = nullptr;
        sharedMemoryOffered = false;
    }

    // Any failure leaves the connection to be opened afresh by the next call.
    template <typename Body>
    auto guarded(Body body)
    {
        try {
            connect();
            return body();
        } catch (...) {
            if (connection && xcb_connection_has_error(connection))
                disconnect();
            throw;
        }
    }

    std::vector<Monitor> monitors()
    {
        const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
        if (!randr || !randr->present)
            throw ScrylineError::captureFailed();
        xcb_generic_error_t *error = nullptr;
        xcb_randr_query_version_reply_t *versionReply =
            xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), &error);
        auto version = checkedReply(versionReply, error);
        if (version->major_version < 1 || (version->major_version == 1 && version->minor_version < 5))
            throw ScrylineError::captureFailed();
        xcb_randr_get_monitors_reply_t *monitorsReply =
            xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, screen->root, 1), &error);
        auto reply = checkedReply(monitorsReply, error);
        std::vector<Monitor> result;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it))
            result.push_back({x11DisplayID(*it.data), QRect(it.data->x, it.data->y, it.data->width, it.data->height)});
        return result;
    }

    // Whether the segment the next grab would use holds `bytes` and no frame has it.
    bool hasFreeSegment(size_t bytes) const
    {
        return segment && segment->size >= bytes && !segment->lent.load(std::memory_order_acquire);
    }

    // A segment of at least `bytes`, attached on the server and not lent out. False
    // when shared memory is not to be had; grabs read in strips then.
    bool ensureSegment(size_t bytes)
    {
        if (!sharedMemoryOffered)
            return false;
        if (hasFreeSegment(bytes))
            return true;
        // A lent segment stays with its frame and goes when the frame does.
        releaseSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) {
            sharedMemoryOffered = false;
            return false;
        }
        void *address = shmat(id, nullptr, 0);
        const xcb_shm_seg_t seg = xcb_generate_id(connection);
        xcb_generic_error_t *error = address == reinterpret_cast<void *>(-1)
            ? nullptr
            : xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, uint32_t(id), 0));
        // Marked for removal at once: the segment goes when both sides detach, also
        // if this process dies.
        shmctl(id, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void *>(-1) || error) {
            std::free(error);
            if (address != reinterpret_cast<void *>(-1))
                shmdt(address);
            // A remote server, or one that refuses our segment: never ask again.
            sharedMemoryOffered = false;
            return false;
        }
        segment = std::make_shared<Segment>(link, seg, static_cast<uchar *>(address), bytes);
        sharedMemoryAttached = true;
        return true;
    }

    void releaseSegment()
    {
        segment.reset();
        sharedMemoryAttached = false;
    }

    // Bytes per row of a Z-pixmap image of `width` at `depth`, requiring 32 bits per
    // pixel; 0 for any other layout.
    int bytesPerLine(uint8_t depth, int width) const
    {
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
            if (it.data->depth != depth)
                continue;
            if (it.data->bits_per_pixel != 32)
                return 0;
            const int pad = it.data->scanline_pad;
            return (width * 32 + pad - 1) / pad * pad / 8;
        }
        return 0;
    }

    // Whether `visual` is true colour with 8 bits per channel laid out as 0x__RRGGBB.
    bool isRgb888(xcb_visualid_t visual) const
    {
        for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t *type = visuals.data;
                if (type->visual_id == visual)
                    return type->_class == XCB_VISUAL_CLASS_TRUE_COLOR && type->red_mask == 0xff0000u
                        && type->green_mask == 0xff00u && type->blue_mask == 0xffu;
            }
        }
        return false;
    }

    // The stride of a `size` image in Z-pixmap `depth` of `visual`, if it is one we
    // read (0x__RRGGBB in 32 bits) and `length` bytes hold it; a failure otherwise.
    int checkedStride(size_t length, uint8_t depth, xcb_visualid_t visual, QSize size) const
    {
        const int stride = bytesPerLine(depth, size.width());
        if (stride == 0 || !isRgb888(visual) || length < size_t(stride) * size_t(size.height()))
            throw ScrylineError::captureFailed();
        return stride;
    }

    // One row of server pixels to opaque 0xffRRGGBB in this machine's order, from
    // `in` to `out` (which may be the same row).
    void opaqueRow(const uchar *in, quint32 *out, int width) const
    {
        if (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) {
            for (int x = 0; x < width; ++x)
                out[x] = 0xff000000u | (qFromBigEndian<quint32>(in + 4 * x) & 0x00ffffffu);
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = 0xff000000u | (qFromLittleEndian<quint32>(in + 4 * x) & 0x00ffffffu);
        }
    }

    // `rect` read with plain GetImage in strips, asked for all at once and each copied
    // out as it arrives, into memory of the frame's own: neither the server nor the
    // connection holds the whole frame for us, and nothing of it stays once the frame
    // goes.
    QImage readInStrips(const QRect &rect)
    {
        QImage frame = frameImage(rect.size());
        uchar *bits = frame.bits();
        const qsizetype bytesPerLine = frame.bytesPerLine();
        const int rows = int(std::clamp<size_t>(stripBytes / (size_t(rect.width()) * 4), 1, size_t(rect.height())));
        std::vector<xcb_get_image_cookie_t> strips;
        for (int top = 0; top < rect.height(); top += rows) {
            strips.push_back(xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(rect.x()),
                int16_t(rect.y() + top), uint16_t(rect.width()), uint16_t(std::min(rows, rect.height() - top)), ~0u));
        }
        size_t fetched = 0; // strips whose answer was taken off the connection
        try {
            for (size_t strip = 0; strip < strips.size(); ++strip) {
                const int top = int(strip) * rows;
                const QSize size(rect.width(), std::min(rows, rect.height() - top));
                xcb_generic_error_t *error = nullptr;
                xcb_get_image_reply_t *raw = xcb_get_image_reply(connection, strips[strip], &error);
                fetched = strip + 1;
                auto reply = checkedReply(raw, error);
                const uchar *data = xcb_get_image_data(reply.get());
                const int stride = checkedStride(
                    size_t(xcb_get_image_data_length(reply.get())), reply->depth, reply->visual, size);
                for (int y = 0; y < size.height(); ++y) {
                    opaqueRow(data + size_t(y) * size_t(stride),
                        reinterpret_cast<quint32 *>(bits + qsizetype(top + y) * bytesPerLine), size.width());
                }
                rowsMadeOpaque.fetch_add(size.height(), std::memory_order_relaxed);
            }
        } catch (...) {
            // The strips not read yet are answered all the same; their answers must
            // not wait on the connection for a reader that never comes.
            for (size_t strip = fetched; strip < strips.size(); ++strip)
                xcb_discard_reply(connection, strips[strip].sequence);
            throw;
        }
        return frame;
    }

    // Reads `rect` of the root into the segment (a free one of the size, see
    // hasFreeSegment()) as the server sends it; returns the stride. The pages of a new
    // segment, or of one whose pages were given back, become resident on both sides.
    int readRawIntoSegment(const QRect &rect)
    {
        // Our side's pages are allocated and mapped in one batch here instead of a
        // fault each when the pixels are first touched. Cheap on pages already there;
        // a kernel without it has each page touched once instead.
        const size_t bytes = std::min(segment->size, size_t(rect.width()) * size_t(rect.height()) * 4);
        if (madvise(segment->address, bytes, MADV_POPULATE_WRITE) != 0) {
            const size_t page = size_t(sysconf(_SC_PAGESIZE));
            for (size_t offset = 0; offset < bytes; offset += page)
                static_cast<volatile uchar *>(segment->address)[offset] = 0;
        }
        xcb_generic_error_t *error = nullptr;
        xcb_shm_get_image_reply_t *raw = xcb_shm_get_image_reply(connection,
            xcb_shm_get_image(connection, screen->root, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
            &error);
        auto reply = checkedReply(raw, error);
        return checkedStride(std::min<size_t>(reply->size, segment->size), reply->depth, reply->visual, rect.size());
    }

    // Reads `rect` of the root into the segment, as readRawIntoSegment(), and makes
    // it opaque in place: a frame. Returns the stride.
    int readIntoSegment(const QRect &rect)
    {
        const int stride = readRawIntoSegment(rect);
        for (int y = 0; y < rect.height(); ++y) {
            uchar *row = segment->address + size_t(y) * size_t(stride);
            opaqueRow(row, reinterpret_cast<quint32 *>(row), rect.width());
        }
        rowsMadeOpaque.fetch_add(rect.height(), std::memory_order_relaxed);
        return stride;
    }

    // The frame just read into the segment, lent to the image that is returned: no
    // copy of a frame of tens of megabytes. The segment comes back when the image and
    // every copy of it are gone.
    QImage lentImage(int stride, QSize size)
    {
        segment->lent.store(true, std::memory_order_relaxed);
        auto *loan = new SegmentLoan{segment};
        QImage image(segment->address, size.width(), size.height(), stride, QImage::Format_RGB32, &returnSegment, loan);
        if (image.isNull()) {
            returnSegment(loan);
            throw ScrylineError::captureFailed();
        }
        return image;
    }

    QImage grab(const QRect &rect)
    {
        if (rect.isEmpty() || rect.width() > 0x7fff || rect.height() > 0x7fff)
            throw ScrylineError::captureFailed();
        // Through the segment prepare() readied, when it is free and large enough.
        // Otherwise (the idle application gave it back, a frame still holds it, or
        // the server offers no shared memory) in strips: a segment made now would
        // be faulted in on both sides, which costs more than the strips' copies.
        const size_t bytes = size_t(rect.width()) * size_t(rect.height()) * 4;
        if (hasFreeSegment(bytes))
            return lentImage(readIntoSegment(rect), rect.size());
        return readInStrips(rect);
    }
};

X11ScreenGrabber::X11ScreenGrabber(Transfer transfer) : m_worker(std::make_shared<Worker>(transfer))
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    m_pool.waitForDone();
}

std::shared_ptr<X11ScreenGrabber> X11ScreenGrabber::shared()
{
    static const auto grabber = std::make_shared<X11ScreenGrabber>();
    return grabber;
}

QCoro::Task<std::optional<QRect>> X11ScreenGrabber::monitorRect(DisplayID displayID)
{
    auto work = [worker = m_worker, displayID]() -> std::optional<QRect> {
        return worker->guarded([&]() -> std::optional<QRect> {
            for (const Worker::Monitor &monitor : worker->monitors()) {
                if (monitor.displayID == displayID)
                    return monitor.rect;
            }
            return std::nullopt;
        });
    };
    std::optional<QRect> rect = co_await runInBackground(std::move(work), &m_pool);
    co_return rect;
}

QCoro::Task<QImage> X11ScreenGrabber::grab(QRect rect)
{
    auto work = [worker = m_worker, rect] { return worker->guarded([&] { return worker->grab(rect); }); };
    QImage image = co_await runInBackground(std::move(work), &m_pool);
    co_return image;
}

QCoro::Task<std::vector<ScreenGrabbing::TitleBar>> X11ScreenGrabber::titleBars(QRect rect)
{
    auto work = [worker = m_worker, rect]() -> std::vector<TitleBar> {
        try {
            return worker->guarded([&] { return x11TitleBars(worker->connection, worker->screen->root, rect); });
        } catch (...) {
            // The frame is read without them, as under a window manager that says
            // nothing of its bars.
            return {};
        }
    };
    std::vector<TitleBar> bars = co_await runInBackground(std::move(work), &m_pool);
    co_return bars;
}

QCoro::Task<bool> X11ScreenGrabber::prepare()
{
    auto work = [worker = m_worker] {
        try {
            return worker->guarded([&] {
                QRect largest;
                for (const Worker::Monitor &monitor : worker->monitors()) {
                    if (qint64(monitor.rect.width()) * monitor.rect.height() > qint64(largest.width()) * largest.height())
                        largest = monitor.rect;
                }
                // One read into the segment, kept by no frame: the first use of fresh
                // shared memory, or of a segment whose pages a returned frame gave back,
                // faults in every page on both sides and costs several later grabs.
                // Nobody looks at these pixels, so they are not made opaque.
                const size_t bytes = size_t(largest.width()) * size_t(largest.height()) * 4;
                if (bytes > 0 && worker->ensureSegment(bytes))
                    worker->readRawIntoSegment(largest);
                return true;
            });
        } catch (const ScrylineError &) {
            return false;
        }
    };
    const bool prepared = co_await runInBackground(std::move(work), &m_pool);
    co_return prepared;
}

QCoro::Task<void> X11ScreenGrabber::release()
{
    auto work = [worker = m_worker] { worker->releaseSegment(); };
    co_await runInBackground(std::move(work), &m_pool);
}

bool X11ScreenGrabber::rootIsReadable()
{
    if (m_rootReadable)
        return true;
    auto work = [worker = m_worker] {
        try {
            return worker->guarded([&] {
                xcb_generic_error_t *error = nullptr;
                xcb_get_image_reply_t *raw = xcb_get_image_reply(worker->connection,
                    xcb_get_image(worker->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, worker->screen->root, 0, 0, 1, 1, ~0u),
                    &error);
                checkedReply(raw, error);
                return true;
            });
        } catch (const ScrylineError &) {
            return false;
        }
    };
    QFuture<bool> reading = QtConcurrent::run(&m_pool, std::move(work));
    if (reading.result())
        m_rootReadable = true;
    return m_rootReadable;
}

bool X11ScreenGrabber::usesSharedMemory() const
{
    return m_worker->sharedMemoryAttached;
}

qint64 X11ScreenGrabber::rowsMadeOpaque() const
{
    return m_worker->rowsMadeOpaque.load(std::memory_order_relaxed);
}

} // namespace scryline
