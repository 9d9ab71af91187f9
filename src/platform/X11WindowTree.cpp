/*
 * Answers questions about what shows on an X screen by asking the server anew at each call,
 * keeping nothing between calls but the connection, the root and its rectangle. Each answer
 * therefore holds for the moment of its round trips: a window may go between two requests, and a
 * null reply is taken as a window that shows nothing or cannot be read. The result of topLevelOf()
 * is what frameOf() and coveredAbove() expect, and onScreenArea() takes the frame found that way.
 * Windows stacked above or inside others are read through batches of requests, while climbing
 * towards the root waits for one reply per level.
 */
#include "platform/X11WindowTree.h"

#include "platform/X11Support.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <vector>

namespace scryline {

xcb_window_t X11WindowTree::topLevelOf(xcb_window_t window) const
{
    // Climbs one parent per turn until the parent is the root. The root itself has no parent, so
    // asking for it gives it back rather than looping on.
    for (;;) {
        const auto tree = xcbReply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return XCB_NONE;
        if (tree->parent == m_root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

xcb_window_t X11WindowTree::frameOf(xcb_window_t window, xcb_window_t topLevel) const
{
    const auto attributes = xcbReply(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    if (!attributes)
        return XCB_NONE;
    // The flag is read from the window itself, not from `topLevel`, so an embedded window that
    // bypasses the window manager is its own frame.
    if (attributes->override_redirect)
        return window;
    // `topLevel` is handed back unchecked: an XCB_NONE from topLevelOf() stays XCB_NONE, for which
    // onScreenArea() gives an empty area.
    return topLevel;
}

QRegion X11WindowTree::onScreenArea(xcb_window_t client, xcb_window_t window) const
{
    if (window == XCB_NONE)
        return {};
    const auto attributes = xcbReply(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    const auto geometry = xcbReply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    // Viewable means mapped with every ancestor mapped too; a window that is mapped inside an
    // unmapped one shows nothing.
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    // On the root: a window without a frame may lie inside another program's window.
    const auto framePlace = xcbReply(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!framePlace)
        return {};
    // The translated point is the corner inside the border, and the size leaves the border out, so
    // both grow outwards. With the inside at (100, 50), 300 by 200 and a border of 2, the box
    // starts at (98, 48) and measures 304 by 204, before being cut to the root.
    const int border = geometry->border_width;
    QRegion area = QRect(framePlace->dst_x - border, framePlace->dst_y - border, geometry->width + 2 * border,
        geometry->height + 2 * border)
                       .intersected(m_rootRect);

    // A shaped window (a panel with rounded corners) leaves what lies outside its
    // shape on the screen: nothing is uncovered there.
    const auto clientGeometry =
        xcbReply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, client), nullptr));
    const auto place = xcbReply(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, client, m_root, 0, 0), nullptr));
    // The region lives in the server under an id made here. Creating it gives no reply, so a
    // failure shows only as a null reply to the fetch below.
    const xcb_xfixes_region_t shape = xcb_generate_id(m_connection);
    xcb_xfixes_create_region_from_window(m_connection, shape, client, XCB_SHAPE_SK_BOUNDING);
    const auto rectangles =
        xcbReply(xcb_xfixes_fetch_region_reply(m_connection, xcb_xfixes_fetch_region(m_connection, shape), nullptr));
    // Destroyed before the replies are checked, so that the early return does not leave the region
    // behind in the server.
    xcb_xfixes_destroy_region(m_connection, shape);
    // Without the client's shape, the frame's whole box stands as the answer.
    if (!clientGeometry || !place || !rectangles)
        return area;
    const QPoint origin(place->dst_x, place->dst_y);
    // The bounding shape of an unshaped window takes in its border, so the box compared with it
    // must too; otherwise the two would not match and the difference below would be wrong.
    const int clientBorder = clientGeometry->border_width;
    QRegion clientArea(QRect(origin.x() - clientBorder, origin.y() - clientBorder,
        clientGeometry->width + 2 * clientBorder, clientGeometry->height + 2 * clientBorder));
    QRegion shaped;
    const xcb_rectangle_t *each = xcb_xfixes_fetch_region_rectangles(rectangles.get());
    // The rectangles count from the client's inside corner, so those over its border have negative
    // offsets; `origin` brings them onto the root.
    for (int i = 0; i < xcb_xfixes_fetch_region_rectangles_length(rectangles.get()); ++i)
        shaped += QRect(origin.x() + each[i].x, origin.y() + each[i].y, each[i].width, each[i].height);
    // Only what the client's box has and its shape lacks is taken off. With a client at (100, 50)
    // under a title bar 30 high, a missing 10 by 10 corner removes just that square, and the title
    // bar, outside the client's box, stays.
    return area - (clientArea - shaped);
}

QRegion X11WindowTree::coveredAbove(xcb_window_t topLevel) const
{
    QRegion covered;
    const auto tree = xcbReply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree || topLevel == XCB_NONE)
        return covered;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The children come from the bottom of the stack up.
    int first = count;
    // In a stack of a, b, c, d, looking for b gives `first` 2, leaving c and d. A window that is
    // not found leaves `first` at `count`, so nothing covers it.
    for (int i = 0; i < count; ++i) {
        if (children[i] == topLevel) {
            first = i + 1;
            break;
        }
    }
    // Whole boxes are added: the shape of a window above is not asked for.
    for (const Shown &each : shownAmong(std::vector<xcb_window_t>(children + first, children + count)))
        covered += each.box;
    return covered;
}

std::vector<X11WindowTree::Shown> X11WindowTree::shownTopLevels() const
{
    const auto tree = xcbReply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    // The children come from the bottom of the stack up.
    std::vector<xcb_window_t> topDown(children, children + xcb_query_tree_children_length(tree.get()));
    // shownAmong() keeps the order it is given, so the list is turned round first.
    std::ranges::reverse(topDown);
    return shownAmong(topDown);
}

std::vector<X11WindowTree::Shown> X11WindowTree::shownAmong(const std::vector<xcb_window_t> &windows) const
{
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    // All requests go out before the first reply is read, so that the wait is about one round trip
    // instead of two for each window.
    for (const xcb_window_t window : windows) {
        attributeCookies.push_back(xcb_get_window_attributes(m_connection, window));
        geometryCookies.push_back(xcb_get_geometry(m_connection, window));
    }
    std::vector<Shown> shown;
    for (size_t i = 0; i < windows.size(); ++i) {
        // Both replies are read before either is judged, so none stays queued on the connection
        // for a skipped window.
        const auto attributes = xcbReply(xcb_get_window_attributes_reply(m_connection, attributeCookies[i], nullptr));
        const auto geometry = xcbReply(xcb_get_geometry_reply(m_connection, geometryCookies[i], nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        // For a child of the root, x and y already give the outer corner of its border on the
        // root: only the size grows, unlike a translated inside corner.
        const int border = geometry->border_width;
        shown.push_back({windows[i],
            QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border), border});
    }
    return shown;
}

QRegion X11WindowTree::paintedByTheServer(const QRegion &area) const
{
    QRegion result;
    const auto attributes =
        xcbReply(xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr));
    if (area.isEmpty() || !attributes)
        return result;
    // A server that keeps no window's contents (started so) exposes every window,
    // whatever it asked for.
    bool kept = false;
    // `kept` belongs to one screen, so the one whose root was given is looked up among the
    // server's screens.
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        if (screens.data->root == m_root)
            kept = screens.data->backing_stores != XCB_BACKING_STORE_NOT_USEFUL;
    }
    // The mask joins what all clients listen for: one client asking for exposures, whichever it
    // is, makes the window count as repainted.
    collectServerPainted(
        m_root, QPoint(0, 0), area, attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE, kept, result);
    return result;
}

// Shares `visible` out among the children from the top down, each taking its box before the next
// is looked at, then keeps the rest as the window's own background. Each child's inside is shared
// out the same way by a recursive call. If the tree cannot be read, all of `visible` counts as the
// window's own.
void X11WindowTree::collectServerPainted(xcb_window_t window, QPoint origin, QRegion visible,
    bool someoneRepaints, bool kept, QRegion &result) const
{
    const auto tree = xcbReply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
        std::vector<xcb_get_geometry_cookie_t> geometryCookies;
        for (int i = 0; i < count; ++i) {
            attributeCookies.push_back(xcb_get_window_attributes(m_connection, children[i]));
            geometryCookies.push_back(xcb_get_geometry(m_connection, children[i]));
        }
        struct Child {
            xcb_window_t window;
            XcbReply<xcb_get_window_attributes_reply_t> attributes;
            XcbReply<xcb_get_geometry_reply_t> geometry;
        };
        std::vector<Child> stack;
        // Every reply is fetched here, since the walk below may stop early and would leave the
        // others queued.
        for (int i = 0; i < count; ++i) {
            stack.push_back({children[i],
                xcbReply(xcb_get_window_attributes_reply(m_connection, attributeCookies[size_t(i)], nullptr)),
                xcbReply(xcb_get_geometry_reply(m_connection, geometryCookies[size_t(i)], nullptr))});
        }
        // From the top of the stack down, each child takes what still shows of its box.
        for (auto child = stack.rbegin(); child != stack.rend() && !visible.isEmpty(); ++child) {
            // A child skipped here takes nothing from `visible`, so what lies beneath it is still
            // looked at.
            if (!child->attributes || !child->geometry || child->attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || child->attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            const xcb_get_geometry_reply_t &geometry = *child->geometry;
            const int border = geometry.border_width;
            // Positions count from the parent's inside corner. With `origin` (100, 50), a child at
            // (10, 20) with a border of 2 has its outer corner at (110, 70) and its inside at
            // (112, 72), which becomes the origin for its own children.
            const QRect outer(origin.x() + geometry.x, origin.y() + geometry.y, geometry.width + 2 * border,
                geometry.height + 2 * border);
            const QRegion part = visible & outer;
            if (part.isEmpty())
                continue;
            // Taken off before the child is examined, so that neither lower siblings nor the
            // parent's background claim the same pixels.
            visible -= outer;
            // Put back whole by the server, border, drawing and inner windows alike,
            // with no exposure to any of them.
            if (kept && child->attributes->backing_store != XCB_BACKING_STORE_NOT_USEFUL) {
                result += part;
                continue;
            }
            const QRect inside = outer.adjusted(border, border, -border, -border);
            result += part - inside;
            // Only the part within the child's inside goes down, as inner windows are clipped to
            // their parent.
            collectServerPainted(child->window, inside.topLeft(), part & inside,
                child->attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE, kept, result);
        }
    }
    if (!someoneRepaints)
        result += visible;
}

} // namespace scryline
