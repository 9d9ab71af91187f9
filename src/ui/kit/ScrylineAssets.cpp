/*
 * Loads the bundled SVG images from the resource system and draws them into pixmaps and the
 * application icon. renderer() parses an image on its first request and keeps it in a static
 * cache; pixmap() draws through it, and applicationIcon() collects the results of pixmap(). The
 * cache is not locked, so these calls belong on one thread.
 */
#include "ui/kit/ScrylineAssets.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

// Defined outside the namespace, because Q_INIT_RESOURCE cannot be used inside one.
static void initKitAssets()
{
    // The resources of a static library are registered by hand.
    Q_INIT_RESOURCE(kit_assets);
}

namespace scryline {

const QStringList &ScrylineAssets::imageNames()
{
    static const QStringList names = {QString::fromLatin1(scrylineMark), QString::fromLatin1(providerGoogle),
                                      QString::fromLatin1(providerGitHub), QString::fromLatin1(providerFacebook)};
    return names;
}

QSvgRenderer *ScrylineAssets::renderer(const QString &name)
{
    static bool initialised = false;
    if (!initialised) {
        initKitAssets();
        initialised = true;
    }
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    if (!imageNames().contains(name))
        return nullptr;
    auto found = renderers.find(name);
    // The cache owns the renderer, so callers must not delete it. One that failed to load is kept
    // too and gives null on each later call.
    if (found == renderers.end())
        found = renderers.insert(name, std::make_shared<QSvgRenderer>(QStringLiteral(":/scryline/assets/%1.svg").arg(name)));
    return found.value()->isValid() ? found.value().get() : nullptr;
}

QPixmap ScrylineAssets::pixmap(const QString &name, QSize logicalSize, qreal devicePixelRatio)
{
    QSvgRenderer *svg = renderer(name);
    if (!svg || logicalSize.isEmpty() || devicePixelRatio <= 0)
        return {};
    QPixmap image(logicalSize * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QSizeF size = svg->defaultSize();
    // A 40 × 20 image in a 32 × 32 square becomes 32 × 16, drawn 8 below the top.
    size.scale(QSizeF(logicalSize), Qt::KeepAspectRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    svg->render(&painter, QRectF((logicalSize.width() - size.width()) / 2, (logicalSize.height() - size.height()) / 2,
                                 size.width(), size.height()));
    return image;
}

QIcon ScrylineAssets::applicationIcon()
{
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(pixmap(QString::fromLatin1(scrylineMark), QSize(side, side)));
    return icon;
}

} // namespace scryline
