#include "platform/X11ScreenGrabber.h"

#include <QtConcurrent/QtConcurrentRun>

#include "base/Background.h"
#include "base/Log.h"
#include "model/ScrylineError.h"
#include "platform/X11DisplayID.h"
#include "platform/X11Support.h"
#include "platform/X11TitleBars.h"
#include "platform/X11WindowTree.h"

#include <QtEndian>

#include <QRegion>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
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

// How long a grab under a compositing manager waits, all tries together, for the
// compositor to draw all of the frame in one drawing: a few of its frames on a busy
// machine. A compositor that does not draw in that time (stopped) has its screen read
// as it stands.
constexpr std::chrono::milliseconds wholeDrawingBound{120};

// Set in a damage event's level when more boxes of the same drawing follow.
constexpr uint8_t moreBoxesFollow = 0x80;

// Whether the server took up request `request` of a connection before it made an event
// of that connection that carries `eventSequence` (the last request it had taken up).
bool madeAfter(uint32_t eventSequence, uint32_t request)
{
    return int32_t(eventSequence - request) >= 0;
}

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
    // The selection a compositing manager of the screen owns, and the first event of
    // DAMAGE on this connection; none where the server lacks DAMAGE or XFIXES.
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    std::optional<uint8_t> damageNotify;
    std::shared_ptr<Segment> segment; // the one the next grab uses, unless lent
    std::atomic<bool> sharedMemoryAttached{false};
    // Rows of server pixels made opaque so far (each frame's per-pixel pass).
    std::atomic<qint64> rowsMadeOpaque{0};
    // The last of the requests that read the last frame.
    uint32_t lastGrabRequest = 0;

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
        compositorSelection = x11Atom(connection, "_NET_WM_CM_S" + QByteArray::number(screenNumber));
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
        const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (damage && damage->present && fixes && fixes->present) {
            // The client says which versions it speaks before the server takes requests.
            const auto fixesVersion = xcbReply(xcb_xfixes_query_version_reply(connection,
                xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
            const auto damageVersion = xcbReply(xcb_damage_query_version_reply(connection,
                xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
            if (fixesVersion && damageVersion)
                damageNotify = uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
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
        compositorSelection = XCB_ATOM_NONE;
        damageNotify.reset();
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
    // goes. The strips are read while the server serves this connection alone: a
    // program that draws between two of them would leave the frame's upper part a
    // moment older than the rest.
    QImage readInStrips(const QRect &rect)
    {
        QImage frame = frameImage(rect.size());
        uchar *bits = frame.bits();
        const qsizetype bytesPerLine = frame.bytesPerLine();
        const int rows = int(std::clamp<size_t>(stripBytes / (size_t(rect.width()) * 4), 1, size_t(rect.height())));
        std::vector<xcb_get_image_cookie_t> strips;
        xcb_grab_server(connection);
        for (int top = 0; top < rect.height(); top += rows) {
            strips.push_back(xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(rect.x()),
                int16_t(rect.y() + top), uint16_t(rect.width()), uint16_t(std::min(rows, rect.height() - top)), ~0u));
        }
        // Let go of as soon as the server has taken up the last strip: it answers them
        // all from the same moment whenever they are read.
        xcb_ungrab_server(connection);
        xcb_flush(connection);
        lastGrabRequest = strips.back().sequence;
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
        const xcb_shm_get_image_cookie_t cookie = xcb_shm_get_image(connection, screen->root, int16_t(rect.x()),
            int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
            segment->id, 0);
        lastGrabRequest = cookie.sequence;
        xcb_shm_get_image_reply_t *raw = xcb_shm_get_image_reply(connection, cookie, &error);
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

    // Whether a compositing manager draws the screen now.
    bool compositing() const
    {
        if (compositorSelection == XCB_ATOM_NONE)
            return false;
        const auto owner = xcbReply(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, compositorSelection), nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE;
    }

    // Asks the compositor to draw all of every window that shows in `rect` anew, their
    // contents untouched (their programs hear nothing of it): for each window, what of
    // `rect` that takes in and the request of the ask, after which its drawing comes.
    struct Ask {
        QRegion area;
        uint32_t request = 0;
    };
    std::vector<Ask> askToDrawAnew(const QRect &rect)
    {
        const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        std::vector<Ask> asks;
        for (const X11WindowTree::Shown &each : X11WindowTree(connection, screen->root, rootRect).shownTopLevels()) {
            const QRect inside = each.box.adjusted(each.border, each.border, -each.border, -each.border);
            const QRect taken = inside & rect & rootRect;
            if (taken.isEmpty())
                continue;
            const xcb_rectangle_t whole{0, 0, uint16_t(inside.width()), uint16_t(inside.height())};
            const xcb_xfixes_region_t region = xcb_generate_id(connection);
            xcb_xfixes_create_region(connection, region, 1, &whole);
            asks.push_back({taken, xcb_damage_add(connection, each.window, region).sequence});
            xcb_xfixes_destroy_region(connection, region);
        }
        xcb_flush(connection);
        return asks;
    }

    // The next drawing of the compositor's (the boxes of one drawing on the root, up to
    // the last, or those that came by `until`), until `until`; none when it did not
    // come. Errors of the asks (a window that went meanwhile) are passed over.
    struct Drawing {
        QRegion area;
        uint32_t sequence = 0; // the last request of ours the server had taken up
    };
    std::optional<Drawing> nextDrawing(std::chrono::steady_clock::time_point until)
    {
        Drawing drawing;
        for (;;) {
            XcbReply<xcb_generic_event_t> event = xcbReply(xcb_poll_for_event(connection));
            if (!event) {
                if (xcb_connection_has_error(connection))
                    throw ScrylineError::captureFailed();
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                // A drawing whose last boxes have not come yet is a drawing all the same.
                if (left.count() <= 0)
                    return drawing.area.isEmpty() ? std::nullopt : std::optional(std::move(drawing));
                pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
                ::poll(&readable, 1, int(left.count()));
                continue;
            }
            if ((event->response_type & 0x7f) != *damageNotify)
                continue;
            const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event.get());
            drawing.area += QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
            drawing.sequence = event->full_sequence;
            if ((notify->level & moreBoxesFollow) == 0)
                return drawing;
        }
    }

    // The drawings that came in already, none waited for.
    std::vector<Drawing> drawingsIn()
    {
        std::vector<Drawing> drawings;
        while (std::optional<Drawing> drawing = nextDrawing(std::chrono::steady_clock::time_point()))
            drawings.push_back(std::move(*drawing));
        return drawings;
    }

    // `rect` of the root as one moment of the screen. Under a compositing manager the
    // screen shows what the compositor drew last, and each drawing takes in what it was
    // told changed since the one before: a drawing of one part only (where a window
    // left) shows a page that drew meanwhile as it is now there, beside the rest of it
    // as it was, until the compositor hears of the page's drawing and draws the rest in
    // its next frame. So the compositor is asked to draw all of every window in `rect`
    // anew, and the frame is read right after each window was drawn whole in one
    // drawing, which shows each window at one moment. A drawing that came between, seen on this
    // connection before the frame's answer, may be a part of a later moment: the frame
    // is asked for and read again, within the bound. Without a compositing manager the
    // programs draw on the screen themselves and the screen is read as it stands; so
    // too where the compositor did not draw all of it in time.
    QImage grabOneMoment(const QRect &rect)
    {
        if (!damageNotify || !compositing())
            return grab(rect);
        const auto until = std::chrono::steady_clock::now() + wholeDrawingBound;
        const xcb_damage_damage_t damage = xcb_generate_id(connection);
        xcb_damage_create(connection, damage, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        bool following = true;
        const auto ended = [&] {
            if (!std::exchange(following, false))
                return;
            xcb_damage_destroy(connection, damage);
            xcb_flush(connection);
        };
        try {
            for (;;) {
                std::vector<Ask> waiting = askToDrawAnew(rect);
                if (waiting.empty()) {
                    ended();
                    return grab(rect);
                }
                // A compositor may draw the windows one drawing each, as it hears of
                // each ask: a window counts as drawn anew once one drawing after its
                // ask took in all of it.
                while (!waiting.empty()) {
                    const std::optional<Drawing> drawing = nextDrawing(until);
                    if (!drawing)
                        break;
                    std::erase_if(waiting, [&](const Ask &ask) {
                        return madeAfter(drawing->sequence, ask.request) && (ask.area - drawing->area).isEmpty();
                    });
                }
                const bool whole = waiting.empty();
                if (!whole)
                    logDebug(ScrylineLog::capture(),
                        QStringLiteral("Screen read before the compositor drew all of it anew; windowsLeft=%1")
                            .arg(waiting.size()));
                QImage frame = grab(rect);
                const uint32_t read = lastGrabRequest;
                // Drawn on since the windows were drawn anew, before the last of the frame was read.
                const bool drawnBetween = std::ranges::any_of(drawingsIn(), [&](const Drawing &each) {
                    return !madeAfter(each.sequence, read) && each.area.intersects(rect);
                });
                if (!whole || !drawnBetween || std::chrono::steady_clock::now() >= until) {
                    ended();
                    return frame;
                }
            }
        } catch (...) {
            if (!xcb_connection_has_error(connection))
                ended();
            throw;
        }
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
    auto work = [worker = m_worker, rect] { return worker->guarded([&] { return worker->grabOneMoment(rect); }); };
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
