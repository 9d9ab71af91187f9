// Another program's popup drawn by GTK 3 for the end-to-end tests: a GtkMenu of the
// items named on the command line, or the toolkit's own tooltip window holding the
// lines named there, with its outer corner at a global position, in the GTK theme that
// GTK_THEME names.
//
//   scryline_test_gtk_popup menu X Y ITEM...
//   scryline_test_gtk_popup tooltip X Y LINE...
//
// Prints "shown X Y WIDTH HEIGHT" (where the popup's window lies, root coordinates)
// once the window is on the screen and has drawn, and stays until it is ended. It
// never keeps the pointer or the keyboard grabbed (a popup's grab would keep the
// capture shortcut from the application under test); exit 2 on bad arguments, 1 when
// the popup never showed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Shown {
    GtkWidget *window = nullptr;
    bool printed = false;
};

// Once the popup's window has drawn a frame, says where it lies.
gboolean reportOnceDrawn(GtkWidget *, cairo_t *, gpointer data)
{
    auto *shown = static_cast<Shown *>(data);
    if (shown->printed)
        return FALSE;
    // Said once the loop is idle again: by then this draw has gone to the X server.
    g_idle_add(
        [](gpointer idleData) -> gboolean {
            auto *popup = static_cast<Shown *>(idleData);
            GdkWindow *window = gtk_widget_get_window(popup->window);
            if (popup->printed || !window || !gdk_window_is_viewable(window))
                return G_SOURCE_REMOVE;
            popup->printed = true;
            int x = 0;
            int y = 0;
            gdk_window_get_origin(window, &x, &y);
            std::printf("shown %d %d %d %d\n", x, y, gdk_window_get_width(window), gdk_window_get_height(window));
            std::fflush(stdout);
            return G_SOURCE_REMOVE;
        },
        shown);
    return FALSE;
}

// The window of GTK's own tooltip, holding `text`: made by the tooltip object the
// toolkit shows over a widget, so that it is laid out and styled as every tooltip is.
GtkWidget *tooltipWindow(const char *text)
{
    GList *before = gtk_window_list_toplevels();
    auto *tooltip = static_cast<GtkTooltip *>(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gtk_tooltip_set_text(tooltip, text);
    GList *after = gtk_window_list_toplevels();
    GtkWidget *window = nullptr;
    for (GList *each = after; each; each = each->next) {
        if (!g_list_find(before, each->data))
            window = GTK_WIDGET(each->data);
    }
    g_list_free(before);
    g_list_free(after);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    char *end = nullptr;
    if (argc < 5)
        return 2;
    const std::string kind = argv[1];
    const long x = std::strtol(argv[2], &end, 10);
    if (*end != '\0')
        return 2;
    const long y = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || (kind != "menu" && kind != "tooltip"))
        return 2;

    Shown shown;
    if (kind == "tooltip") {
        std::string text = argv[4];
        for (int i = 5; i < argc; ++i)
            text += std::string("\n") + argv[i];
        shown.window = tooltipWindow(text.c_str());
        if (!shown.window)
            return 1;
        g_signal_connect(shown.window, "draw", G_CALLBACK(reportOnceDrawn), &shown);
        gtk_window_move(GTK_WINDOW(shown.window), int(x), int(y));
        gtk_widget_show(shown.window);
    } else {
        GtkWidget *menu = gtk_menu_new();
        for (int i = 4; i < argc; ++i) {
            GtkWidget *item = gtk_menu_item_new_with_label(argv[i]);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
            gtk_widget_show(item);
        }
        shown.window = gtk_widget_get_toplevel(menu);
        g_signal_connect(shown.window, "draw", G_CALLBACK(reportOnceDrawn), &shown);
        // Popped up as a context menu at the point, on the root window, exactly there:
        // the toolkit would otherwise keep it on a monitor of the outputs it knows,
        // which may not be the one the point is on. The toolkit grabs the pointer and
        // the keyboard for the menu; they are let go at once.
        g_object_set(menu, "anchor-hints", GdkAnchorHints(0), nullptr);
        const GdkRectangle at{int(x), int(y), 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_get_default_root_window(), &at, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
        if (!gtk_widget_get_visible(menu))
            return 1;
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
    }
    gtk_main();
    return 0;
}
