#include "platform/X11ScreenGrabber.h"

#include <QtConcurrent/QtConcurrentRun>

#include "base/Background.h"
#include "model/ScrylineError.h"
#include "platform/X11DisplayID.h"
#include "platform/X11Support.h"

#include <QtEndian>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace scryline {

namespace {

// Takes ownership of a reply; a reply that came with an error is a failure.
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

struct X11ScreenGrabber::Worker {
    explicit Worker(Transfer t) : transfer(t) {}
    ~Worker() { disconnect(); }

    struct Monitor {
        DisplayID displayID;
        QRect rect;
    };

    const Transfer transfer;
    xcb_connection_t *connection = nullptr;
    const xcb_setup_t *setup = nullptr;
    xcb_screen_t *screen = nullptr;
    bool sharedMemoryOffered = false;
    xcb_shm_seg_t segment = 0;
    uchar *segmentAddress = nullptr;
    size_t segmentSize = 0;
    std::atomic<bool> sharedMemoryAttached{false};

    void connect()
    {
        if (connection && !xcb_connection_has_error(connection))
            return;
        disconnect();
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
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
        if (connection)
            xcb_disconnect(connection);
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
        auto version = checkedReply(xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), &error), error);
        if (version->major_version < 1 || (version->major_version == 1 && version->minor_version < 5))
            throw ScrylineError::captureFailed();
        auto reply = checkedReply(
            xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, screen->root, 1), &error), error);
        std::vector<Monitor> result;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it))
            result.push_back({x11DisplayID(*it.data), QRect(it.data->x, it.data->y, it.data->width, it.data->height)});
        return result;
    }

    // A segment of at least `bytes`, attached on the server. False when shared
    // memory is not to be had; plain GetImage serves then.
    bool ensureSegment(size_t bytes)
    {
        if (!sharedMemoryOffered)
            return false;
        if (segmentAddress && segmentSize >= bytes)
            return true;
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
        segment = seg;
        segmentAddress = static_cast<uchar *>(address);
        segmentSize = bytes;
        sharedMemoryAttached = true;
        return true;
    }

    void releaseSegment()
    {
        if (!segmentAddress)
            return;
        if (connection && !xcb_connection_has_error(connection)) {
            xcb_shm_detach(connection, segment);
            xcb_flush(connection);
        }
        shmdt(segmentAddress);
        segmentAddress = nullptr;
        segmentSize = 0;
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

    QImage toImage(const uchar *data, size_t length, uint8_t depth, xcb_visualid_t visual, QSize size) const
    {
        const int stride = bytesPerLine(depth, size.width());
        if (stride == 0 || !isRgb888(visual) || length < size_t(stride) * size_t(size.height()))
            throw ScrylineError::captureFailed();
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull())
            throw ScrylineError::captureFailed();
        const bool bigEndian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        for (int y = 0; y < size.height(); ++y) {
            const uchar *row = data + size_t(y) * size_t(stride);
            auto *out = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const quint32 pixel = bigEndian ? qFromBigEndian<quint32>(row + 4 * x) : qFromLittleEndian<quint32>(row + 4 * x);
                out[x] = 0xff000000u | (pixel & 0x00ffffffu);
            }
        }
        return image;
    }

    QImage grab(const QRect &rect)
    {
        if (rect.isEmpty() || rect.width() > 0x7fff || rect.height() > 0x7fff)
            throw ScrylineError::captureFailed();
        xcb_generic_error_t *error = nullptr;
        const size_t bytes = size_t(rect.width()) * size_t(rect.height()) * 4;
        if (ensureSegment(bytes)) {
            auto reply = checkedReply(xcb_shm_get_image_reply(connection,
                                          xcb_shm_get_image(connection, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                                              uint16_t(rect.width()), uint16_t(rect.height()), ~0u,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                          &error),
                error);
            return toImage(segmentAddress, std::min<size_t>(reply->size, segmentSize), reply->depth, reply->visual, rect.size());
        }
        auto reply = checkedReply(xcb_get_image_reply(connection,
                                      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(rect.x()),
                                          int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
                                      &error),
            error);
        return toImage(xcb_get_image_data(reply.get()), size_t(xcb_get_image_data_length(reply.get())), reply->depth,
            reply->visual, rect.size());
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
                // One grab thrown away: the first use of fresh shared memory faults in
                // every page on both sides and costs several later grabs.
                const size_t bytes = size_t(largest.width()) * size_t(largest.height()) * 4;
                if (bytes > 0 && worker->ensureSegment(bytes))
                    worker->grab(largest);
                return true;
            });
        } catch (const ScrylineError &) {
            return false;
        }
    };
    const bool prepared = co_await runInBackground(std::move(work), &m_pool);
    co_return prepared;
}

bool X11ScreenGrabber::rootIsReadable()
{
    if (m_rootReadable)
        return true;
    auto work = [worker = m_worker] {
        try {
            return worker->guarded([&] {
                xcb_generic_error_t *error = nullptr;
                checkedReply(xcb_get_image_reply(worker->connection,
                                 xcb_get_image(worker->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, worker->screen->root, 0, 0,
                                     1, 1, ~0u),
                                 &error),
                    error);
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

} // namespace scryline
