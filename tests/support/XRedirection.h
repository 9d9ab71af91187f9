#pragma once

#include <QByteArray>

namespace scryline::test {

// Whether a window made now on `display`'s screen is redirected, as a compositing
// manager has the screen's windows once it draws them: it takes the screen's
// selection before that, and until then the server draws the windows itself.
bool windowsRedirected(const QByteArray &display);

} // namespace scryline::test
