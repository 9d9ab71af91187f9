#include "platform/X11TitleBars.h"

#include "platform/X11Support.h"

#include <QRegion>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace scryline {

namespace {

// More than any window manager lists; a list longer than this is read in part.
constexpr uint32_t maximumWindows = 4096;
// Longest name read, in 32-bit units: far more than a title bar can show.
constexpr uint32_t maximumNameUnits = 256;

enum Atom { clientListStacking, frameExtents, visibleName, name, utf8String, atomCount };

struct Window {
    xcb_window_t id = XCB_WINDOW_NONE;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_get_property_cookie_t extents{};
    std::optional<xcb_get_property_cookie_t> visibleName;
    std::optional<xcb_get_property_cookie_t> name;
    xcb_get_property_cookie_t legacyName{};
};

// A reply, or none when the request failed (a window gone meanwhile); the error is
// freed either way.
template <typename T>
XcbReply<T> replyOrNone(T *reply, xcb_generic_error_t *error)
{
    std::free(error);
    return xcbReply(reply);
}

// The text of a name property: UTF-8 for the EWMH names, Latin-1 for the legacy one.
QString nameOf(XcbReply<xcb_get_property_reply_t> reply, bool utf8)
{
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE)
        return {};
    const auto *bytes = static_cast<const char *>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return utf8 ? QString::fromUtf8(bytes, length) : QString::fromLatin1(bytes, length);
}

} // namespace

std::vector<ScreenGrabbing::TitleBar> x11TitleBars(xcb_connection_t *connection, xcb_window_t root, const QRect &area)
{
    if (!connection || xcb_connection_has_error(connection) || area.isEmpty())
        return {};

    // Only atoms that exist already: a server where no window manager made them has
    // no bars to tell of.
    static constexpr std::array<const char *, atomCount> atomNames{
        "_NET_CLIENT_LIST_STACKING", "_NET_FRAME_EXTENTS", "_NET_WM_VISIBLE_NAME", "_NET_WM_NAME", "UTF8_STRING"};
    std::array<xcb_intern_atom_cookie_t, atomCount> atomCookies{};
    for (size_t i = 0; i < atomCount; ++i)
        atomCookies[i] = xcb_intern_atom(connection, 1, uint16_t(std::strlen(atomNames[i])), atomNames[i]);
    std::array<xcb_atom_t, atomCount> atoms{};
    for (size_t i = 0; i < atomCount; ++i) {
        xcb_generic_error_t *error = nullptr;
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, atomCookies[i], &error);
        const auto owned = replyOrNone(reply, error);
        atoms[i] = owned ? owned->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    if (atoms[clientListStacking] == XCB_ATOM_NONE || atoms[frameExtents] == XCB_ATOM_NONE)
        return {};

    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *listReply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, atoms[clientListStacking], XCB_ATOM_WINDOW, 0, maximumWindows),
        &error);
    const auto list = replyOrNone(listReply, error);
    if (!list || list->format != 32 || list->type != XCB_ATOM_WINDOW)
        return {};
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;

    // Every request first, then every reply: two round trips for any number of
    // windows.
    std::vector<Window> windows(size_t(std::max(count, 0)));
    for (size_t i = 0; i < windows.size(); ++i) {
        Window &window = windows[i];
        window.id = ids[i];
        window.attributes = xcb_get_window_attributes(connection, window.id);
        window.geometry = xcb_get_geometry(connection, window.id);
        window.origin = xcb_translate_coordinates(connection, window.id, root, 0, 0);
        window.extents = xcb_get_property(connection, 0, window.id, atoms[frameExtents], XCB_ATOM_CARDINAL, 0, 4);
        if (atoms[visibleName] != XCB_ATOM_NONE && atoms[utf8String] != XCB_ATOM_NONE)
            window.visibleName = xcb_get_property(connection, 0, window.id, atoms[visibleName], atoms[utf8String], 0,
                                                  maximumNameUnits);
        if (atoms[name] != XCB_ATOM_NONE && atoms[utf8String] != XCB_ATOM_NONE)
            window.name =
                xcb_get_property(connection, 0, window.id, atoms[name], atoms[utf8String], 0, maximumNameUnits);
        window.legacyName =
            xcb_get_property(connection, 0, window.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, maximumNameUnits);
    }

    struct Framed {
        bool viewable = false;
        QRect frame;
        int barHeight = 0;
        QString title;
    };
    std::vector<Framed> framed(windows.size());
    const auto property = [connection](std::optional<xcb_get_property_cookie_t> cookie) {
        if (!cookie)
            return XcbReply<xcb_get_property_reply_t>(nullptr, &std::free);
        xcb_generic_error_t *failure = nullptr;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, *cookie, &failure);
        return replyOrNone(reply, failure);
    };
    for (size_t i = 0; i < windows.size(); ++i) {
        Window &window = windows[i];
        xcb_generic_error_t *failure = nullptr;
        xcb_get_window_attributes_reply_t *attributesReply =
            xcb_get_window_attributes_reply(connection, window.attributes, &failure);
        const auto attributes = replyOrNone(attributesReply, failure);
        failure = nullptr;
        xcb_get_geometry_reply_t *geometryReply = xcb_get_geometry_reply(connection, window.geometry, &failure);
        const auto geometry = replyOrNone(geometryReply, failure);
        failure = nullptr;
        xcb_translate_coordinates_reply_t *originReply =
            xcb_translate_coordinates_reply(connection, window.origin, &failure);
        const auto origin = replyOrNone(originReply, failure);
        const auto extents = property(window.extents);
        QString title = nameOf(property(window.visibleName), true);
        const QString ownName = nameOf(property(window.name), true);
        const QString legacyName = nameOf(property(window.legacyName), false);
        if (title.isEmpty())
            title = ownName.isEmpty() ? legacyName : ownName;
        if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;

        // Left, right, top and bottom: what the window manager's frame adds around
        // the window.
        uint32_t left = 0, right = 0, top = 0, bottom = 0;
        if (extents && extents->format == 32 && extents->type == XCB_ATOM_CARDINAL
            && xcb_get_property_value_length(extents.get()) >= 16) {
            const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(extents.get()));
            left = values[0];
            right = values[1];
            top = values[2];
            bottom = values[3];
        }
        const qint64 x = qint64(origin->dst_x) - left;
        const qint64 y = qint64(origin->dst_y) - top;
        const qint64 width = qint64(geometry->width) + 2 * geometry->border_width + left + right;
        const qint64 height = qint64(geometry->height) + 2 * geometry->border_width + top + bottom;
        // Extents no frame could have are not believed.
        constexpr qint64 limit = 1 << 15;
        if (width > limit || height > limit || top > uint32_t(limit))
            continue;
        framed[i] = Framed{true, QRect(int(x), int(y), int(width), int(height)), int(top), title};
    }

    // From the top of the stack down: what lies above a bar covers it.
    std::vector<ScreenGrabbing::TitleBar> bars;
    QRegion covered;
    for (size_t i = framed.size(); i-- > 0;) {
        const Framed &window = framed[i];
        if (!window.viewable)
            continue;
        if (window.barHeight > 0) {
            const QRegion visible =
                QRegion(QRect(window.frame.x(), window.frame.y(), window.frame.width(), window.barHeight) & area)
                    .subtracted(covered);
            if (!visible.isEmpty()) {
                ScreenGrabbing::TitleBar bar{window.title, {}};
                for (const QRect &part : visible)
                    bar.visibleParts.push_back(part);
                bars.push_back(std::move(bar));
            }
        }
        covered += window.frame;
    }
    std::reverse(bars.begin(), bars.end());
    return bars;
}

} // namespace scryline
