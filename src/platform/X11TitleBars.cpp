#include "platform/X11TitleBars.h"

#include "platform/X11Support.h"

#include <QHash>
#include <QRegion>
#include <QStringDecoder>

#include <xcb/shape.h>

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
// Deeper than any window manager nests a window inside its frame; a window deeper
// than this is taken as having no frame.
constexpr int maximumFrameDepth = 8;

enum Atom {
    clientListStacking,
    frameExtents,
    visibleName,
    name,
    utf8String,
    compoundText,
    seeThroughMargins,
    atomCount
};

// The reply to the request of `cookie`, received with `receive` (the request's
// xcb_*_reply), or none when the request failed (a window gone meanwhile); the error
// is freed.
template <typename Cookie, typename Reply>
XcbReply<Reply> replyTo(xcb_connection_t *connection, Cookie cookie,
                        Reply *(*receive)(xcb_connection_t *, Cookie, xcb_generic_error_t **))
{
    xcb_generic_error_t *error = nullptr;
    Reply *reply = receive(connection, cookie, &error);
    std::free(error);
    return xcbReply(reply);
}

XcbReply<xcb_get_property_reply_t> propertyReply(xcb_connection_t *connection,
                                                 std::optional<xcb_get_property_cookie_t> cookie)
{
    if (!cookie)
        return XcbReply<xcb_get_property_reply_t>(nullptr, &std::free);
    return replyTo(connection, *cookie, xcb_get_property_reply);
}

std::array<xcb_atom_t, atomCount> internAtoms(xcb_connection_t *connection)
{
    // Only atoms that exist already: a server where no window manager made them has
    // no bars to tell of, and no window has a property, nor a property a type, that
    // nobody named.
    static constexpr std::array<const char *, atomCount> atomNames{
        "_NET_CLIENT_LIST_STACKING", "_NET_FRAME_EXTENTS", "_NET_WM_VISIBLE_NAME", "_NET_WM_NAME",
        "UTF8_STRING",               "COMPOUND_TEXT",      "_GTK_FRAME_EXTENTS"};
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies{};
    for (size_t i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 1, uint16_t(std::strlen(atomNames[i])), atomNames[i]);
    std::array<xcb_atom_t, atomCount> atoms{};
    for (size_t i = 0; i < atomCount; ++i) {
        const auto reply = replyTo(connection, cookies[i], xcb_intern_atom_reply);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

// The text as the bar draws it: control and format characters (bidirectional
// overrides, zero-width spaces and joiners, byte-order marks, soft hyphens) draw
// nothing and go; those that stand for white space (tabs, line breaks) leave a gap.
QString shownText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            shown.append(QChar::fromUcs4(scalar));
        else if (QChar::isSpace(scalar))
            shown.append(QLatin1Char(' '));
    }
    return shown;
}

// `bytes` without the unfinished character at their end, when the property was
// longer than what was read and the cut fell inside a UTF-8 sequence.
QByteArrayView withoutCutCharacter(QByteArrayView bytes)
{
    // The lead byte of the last sequence lies at most three bytes from the end.
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, bytes.size()); ++back) {
        const auto byte = uchar(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.first(bytes.size() - back) : bytes;
    }
    return bytes;
}

// A name property as read: none (absent or empty), its text, or a name there that
// cannot be decoded.
struct Name {
    enum State { absent, decoded, undecodable } state = absent;
    QString text;
};

// The name by the type the property has: UTF-8, Latin-1 (STRING), or compound text
// that is plain ASCII (no escape sequence switches it to another character set, no
// byte of the right half); any other type is not decoded.
Name nameOf(const XcbReply<xcb_get_property_reply_t> &reply, const std::array<xcb_atom_t, atomCount> &atoms)
{
    if (!reply || reply->type == XCB_ATOM_NONE || xcb_get_property_value_length(reply.get()) == 0)
        return {};
    if (reply->format != 8)
        return {Name::undecodable, {}};
    QByteArrayView bytes(static_cast<const char *>(xcb_get_property_value(reply.get())),
                         xcb_get_property_value_length(reply.get()));
    if (reply->type == XCB_ATOM_STRING)
        return {Name::decoded, QString::fromLatin1(bytes)};
    if (reply->type == atoms[utf8String] && atoms[utf8String] != XCB_ATOM_NONE) {
        if (reply->bytes_after > 0)
            bytes = withoutCutCharacter(bytes);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return {Name::undecodable, {}};
        return {Name::decoded, std::move(text)};
    }
    if (reply->type == atoms[compoundText] && atoms[compoundText] != XCB_ATOM_NONE) {
        const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char byte) {
            return (byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n';
        });
        if (!plain)
            return {Name::undecodable, {}};
        return {Name::decoded, QString::fromLatin1(bytes)};
    }
    return {Name::undecodable, {}};
}

// A window's title: the first of its names that decodes to something, in the order
// given (the name the window manager shows first). Unreadable when a name is there
// but none of them decodes.
struct Title {
    QString text;
    bool readable = true;
};

Title titleOf(std::initializer_list<Name> names)
{
    bool undecodable = false;
    for (const Name &name : names) {
        undecodable = undecodable || name.state == Name::undecodable;
        if (name.state == Name::decoded && !name.text.isEmpty())
            return {shownText(name.text), true};
    }
    return {{}, !undecodable};
}

// The window of the root's children (`stack`, by index) that holds each of
// `clients`: the client itself when it is one, else the child among its ancestors
// (the frame the window manager put it in); none for a window gone or nested too
// deep. Each level up costs one round trip for all windows together.
std::vector<std::optional<size_t>> framesOf(xcb_connection_t *connection, xcb_window_t root,
                                            const std::vector<xcb_window_t> &clients,
                                            const QHash<xcb_window_t, size_t> &stack)
{
    std::vector<std::optional<size_t>> frames(clients.size());
    struct Climb {
        size_t client;
        xcb_query_tree_cookie_t parent;
    };
    std::vector<Climb> climbing;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (const auto found = stack.constFind(clients[i]); found != stack.constEnd())
            frames[i] = *found;
        else
            climbing.push_back({i, xcb_query_tree(connection, clients[i])});
    }
    for (int depth = 0; depth < maximumFrameDepth && !climbing.empty(); ++depth) {
        std::vector<Climb> next;
        for (const Climb &climb : climbing) {
            const auto tree = replyTo(connection, climb.parent, xcb_query_tree_reply);
            if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE)
                continue;
            if (const auto found = stack.constFind(tree->parent); found != stack.constEnd())
                frames[climb.client] = *found;
            else if (depth + 1 < maximumFrameDepth)
                next.push_back({climb.client, xcb_query_tree(connection, tree->parent)});
        }
        climbing = std::move(next);
    }
    return frames;
}

// A listed window as its requests stand, every request sent before any reply is
// awaited. Every reply is received (barOf), whether the window's frame is found or
// not: the connection lives on from read to read, and a reply nobody receives stays
// on it until it closes.
struct Client {
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_get_property_cookie_t extents{};
    std::optional<xcb_get_property_cookie_t> visibleName;
    std::optional<xcb_get_property_cookie_t> name;
    xcb_get_property_cookie_t legacyName{};
};

// The bar of a listed window: its title, the strip its frame adds above the window,
// and the whole frame.
struct Framed {
    ScreenGrabbing::TitleBar bar;
    QRect strip;
    QRect frame;
};

// A child of the root: whether it shows (and so covers what lies below it), where,
// whether it holds windows the window manager lists, and the bars of those windows.
struct Stacked {
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    std::optional<xcb_get_property_cookie_t> margins;
    std::optional<xcb_shape_query_extents_cookie_t> shape;
    bool covers = false;
    // Shaped to nothing: it shows nowhere, bar and all (a window of ours on its way
    // off the screen).
    bool shapedAway = false;
    bool holdsListed = false;
    // With its border.
    QRect area;
    // What it draws inside a see-through margin it names; its area when it names none.
    QRect box;
    // In the order the window manager lists them, bottom first.
    std::vector<Framed> bars;
};

// What a window draws inside the see-through margin it names around it (left,
// right, top and bottom, as a toolkit draws a menu's or a tooltip's shadow under a
// compositor): only that box hides what lies below; the border lies outside the
// margin. None when it names no margin, or margins no window could have (of another
// type or size, or that leave no box).
std::optional<QRect> boxInsideMargins(const xcb_get_geometry_reply_t &geometry,
                                      const XcbReply<xcb_get_property_reply_t> &margins)
{
    if (!margins || margins->format != 32 || margins->type != XCB_ATOM_CARDINAL
        || xcb_get_property_value_length(margins.get()) != 16 || margins->bytes_after != 0)
        return std::nullopt;
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(margins.get()));
    const qint64 left = values[0], right = values[1], top = values[2], bottom = values[3];
    if (left + right >= geometry.width || top + bottom >= geometry.height)
        return std::nullopt;
    const qint64 border = geometry.border_width;
    return QRect(int(geometry.x + border + left), int(geometry.y + border + top), int(geometry.width - left - right),
                 int(geometry.height - top - bottom));
}

// The bar of a viewable listed window; none for a window gone meanwhile, not shown,
// or without a bar. Receives every reply to the window's requests.
std::optional<Framed> barOf(xcb_connection_t *connection, const Client &client,
                            const std::array<xcb_atom_t, atomCount> &atoms)
{
    const auto attributes = replyTo(connection, client.attributes, xcb_get_window_attributes_reply);
    const auto geometry = replyTo(connection, client.geometry, xcb_get_geometry_reply);
    const auto origin = replyTo(connection, client.origin, xcb_translate_coordinates_reply);
    const auto extents = propertyReply(connection, client.extents);
    const Title title = titleOf({nameOf(propertyReply(connection, client.visibleName), atoms),
                                 nameOf(propertyReply(connection, client.name), atoms),
                                 nameOf(propertyReply(connection, client.legacyName), atoms)});
    if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;

    // Left, right, top and bottom: what the window manager's frame adds around the
    // window and its border.
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (extents && extents->format == 32 && extents->type == XCB_ATOM_CARDINAL
        && xcb_get_property_value_length(extents.get()) >= 16) {
        const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(extents.get()));
        left = values[0];
        right = values[1];
        top = values[2];
        bottom = values[3];
    }
    // Extents no frame could have are not believed.
    constexpr qint64 limit = 1 << 15;
    const qint64 border = geometry->border_width;
    const qint64 width = qint64(geometry->width) + 2 * border + left + right;
    const qint64 height = qint64(geometry->height) + 2 * border + top + bottom;
    if (top == 0 || width > limit || height > limit || top > uint32_t(limit))
        return std::nullopt;
    const qint64 x = qint64(origin->dst_x) - border - left;
    const qint64 y = qint64(origin->dst_y) - border - top;
    Framed framed{ScreenGrabbing::TitleBar{title.text, {}, title.readable},
                  QRect(int(x), int(y), int(width), int(top)), QRect(int(x), int(y), int(width), int(height))};
    framed.bar.frame = framed.frame;
    framed.bar.client = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return framed;
}

} // namespace

std::vector<ScreenGrabbing::TitleBar> x11TitleBars(xcb_connection_t *connection, xcb_window_t root, const QRect &area)
{
    if (!connection || xcb_connection_has_error(connection) || area.isEmpty())
        return {};

    const std::array<xcb_atom_t, atomCount> atoms = internAtoms(connection);
    if (atoms[clientListStacking] == XCB_ATOM_NONE || atoms[frameExtents] == XCB_ATOM_NONE)
        return {};

    // The windows the window manager lists, and the root's children bottom first:
    // the frames of those windows among everything else that shows (menus, tooltips,
    // popups the window manager never sees).
    const xcb_get_property_cookie_t listCookie =
        xcb_get_property(connection, 0, root, atoms[clientListStacking], XCB_ATOM_WINDOW, 0, maximumWindows);
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, root);
    const auto list = propertyReply(connection, listCookie);
    const auto tree = replyTo(connection, treeCookie, xcb_query_tree_reply);
    if (!list || list->format != 32 || list->type != XCB_ATOM_WINDOW || !tree)
        return {};
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    const std::vector<xcb_window_t> listed(ids, ids + std::max(xcb_get_property_value_length(list.get()) / 4, 0));
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    std::vector<Stacked> stack(size_t(std::max(xcb_query_tree_children_length(tree.get()), 0)));
    QHash<xcb_window_t, size_t> stackIndex;
    stackIndex.reserve(qsizetype(stack.size()));
    for (size_t i = 0; i < stack.size(); ++i)
        stackIndex.insert(children[i], i);

    const xcb_query_extension_reply_t *shapeExtension = xcb_get_extension_data(connection, &xcb_shape_id);
    const bool shapes = shapeExtension && shapeExtension->present;
    // Every request first, then every reply: one round trip for any number of
    // windows, and one more for each level a window manager nests its windows below
    // their frames.
    for (size_t i = 0; i < stack.size(); ++i) {
        stack[i].attributes = xcb_get_window_attributes(connection, children[i]);
        stack[i].geometry = xcb_get_geometry(connection, children[i]);
        // Asked of every child, as which hold listed windows is known only later.
        if (atoms[seeThroughMargins] != XCB_ATOM_NONE)
            stack[i].margins =
                xcb_get_property(connection, 0, children[i], atoms[seeThroughMargins], XCB_ATOM_CARDINAL, 0, 4);
        if (shapes)
            stack[i].shape = xcb_shape_query_extents(connection, children[i]);
    }
    std::vector<Client> clients(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        Client &client = clients[i];
        const xcb_window_t id = listed[i];
        client.attributes = xcb_get_window_attributes(connection, id);
        client.geometry = xcb_get_geometry(connection, id);
        client.origin = xcb_translate_coordinates(connection, id, root, 0, 0);
        client.extents = xcb_get_property(connection, 0, id, atoms[frameExtents], XCB_ATOM_CARDINAL, 0, 4);
        if (atoms[visibleName] != XCB_ATOM_NONE)
            client.visibleName =
                xcb_get_property(connection, 0, id, atoms[visibleName], XCB_GET_PROPERTY_TYPE_ANY, 0, maximumNameUnits);
        if (atoms[name] != XCB_ATOM_NONE)
            client.name =
                xcb_get_property(connection, 0, id, atoms[name], XCB_GET_PROPERTY_TYPE_ANY, 0, maximumNameUnits);
        client.legacyName =
            xcb_get_property(connection, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, maximumNameUnits);
    }
    const std::vector<std::optional<size_t>> frames = framesOf(connection, root, listed, stackIndex);

    // A window covers what lies below it where it shows: with its border, when it is
    // viewable and draws (an input-only window draws nothing).
    for (Stacked &stacked : stack) {
        const auto attributes = replyTo(connection, stacked.attributes, xcb_get_window_attributes_reply);
        const auto geometry = replyTo(connection, stacked.geometry, xcb_get_geometry_reply);
        const auto margins = propertyReply(connection, stacked.margins);
        const auto shape = stacked.shape ? replyTo(connection, *stacked.shape, xcb_shape_query_extents_reply)
                                         : xcbReply<xcb_shape_query_extents_reply_t>(nullptr);
        if (!attributes || !geometry)
            continue;
        stacked.shapedAway = shape && shape->bounding_shaped
            && (shape->bounding_shape_extents_width == 0 || shape->bounding_shape_extents_height == 0);
        stacked.covers =
            attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        const int outer = 2 * geometry->border_width;
        stacked.area = QRect(geometry->x, geometry->y, geometry->width + outer, geometry->height + outer);
        stacked.box = boxInsideMargins(*geometry, margins).value_or(stacked.area);
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        std::optional<Framed> bar = barOf(connection, clients[i], atoms);
        if (!frames[i])
            continue;
        stack[*frames[i]].holdsListed = true;
        if (bar)
            stack[*frames[i]].bars.push_back(std::move(*bar));
    }

    // From the top of the stack down: what lies above a bar covers it. A window that
    // the window manager does not list (a menu, a tooltip, a notification) is given
    // too, wherever it shows, with what of it shows: it is read apart from the page
    // below it, as a bar is.
    std::vector<ScreenGrabbing::TitleBar> found; // top first
    QRegion covered;
    // What the frames of listed windows cover, popups left out: a window's own region.
    QRegion coveredByFrames;
    for (size_t i = stack.size(); i-- > 0;) {
        Stacked &stacked = stack[i];
        if (stacked.shapedAway)
            continue;
        // Frames in one window of the root (a window manager that keeps every frame in
        // a container of its own, or tabs in one frame) lie as the window manager
        // lists them: one listed higher covers the bars of those below it.
        QRegion coveredWithin;
        for (auto framed = stacked.bars.rbegin(); framed != stacked.bars.rend(); ++framed) {
            const QRegion visible = QRegion(framed->strip & area).subtracted(covered).subtracted(coveredWithin);
            const QRegion window =
                QRegion(framed->frame & area).subtracted(coveredByFrames).subtracted(coveredWithin);
            coveredWithin += framed->frame;
            // A window whose bar higher windows hide wholly is a window all the same:
            // what shows of it is its page, told with no part of its bar.
            if (visible.isEmpty() && window.isEmpty())
                continue;
            framed->bar.visibleParts.assign(visible.begin(), visible.end());
            framed->bar.strip = framed->strip;
            framed->bar.windowParts.assign(window.begin(), window.end());
            found.push_back(std::move(framed->bar));
        }
        if (!stacked.covers)
            continue;
        if (stacked.holdsListed) {
            covered += stacked.area;
            coveredByFrames += stacked.area;
            continue;
        }
        // One the window manager does not list covers with what it draws: through a
        // see-through margin what lies below shows, and the margin is nobody's. What
        // shows through it is told with the popup, as its shadow darkens it.
        if (const QRegion shows = QRegion(stacked.box & area).subtracted(covered); !shows.isEmpty()) {
            ScreenGrabbing::TitleBar popup{{}, {shows.begin(), shows.end()}, true, true};
            if (stacked.box != stacked.area) {
                const QRegion margin =
                    QRegion(stacked.area & area).subtracted(QRegion(stacked.box)).subtracted(covered);
                popup.box = stacked.box;
                popup.throughMargin.assign(margin.begin(), margin.end());
            }
            found.push_back(std::move(popup));
        }
        covered += stacked.box;
    }

    std::vector<ScreenGrabbing::TitleBar> bars(std::make_move_iterator(found.rbegin()),
                                               std::make_move_iterator(found.rend()));
    return bars;
}

} // namespace scryline
