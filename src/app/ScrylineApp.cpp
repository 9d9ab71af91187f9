#include "app/ScrylineApp.h"

#include "base/BuildConfig.h"
#include "base/Log.h"
#include "capture/ScreenLookup.h"
#include "platform/X11DisplayIdentifier.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace scryline {

int runScrylineApp(int argc, char **argv)
{
    installLogMessageHandler();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scryline"));
    QApplication::setApplicationVersion(QStringLiteral(SCRYLINE_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("vellmar.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.vellmar.Scryline"));

    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());

    logDefault(ScrylineLog::lifecycle(), QStringLiteral("Scryline launched; version=") + QStringLiteral(SCRYLINE_VERSION));

    // The tray application is not assembled yet: start, report, and quit cleanly.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace scryline
