#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

class QSvgRenderer;

namespace scryline {

// The application's bundled images, loaded by name: the full-colour mark and the
// three sign-in provider logos. They are vector images, so every size and device
// pixel ratio is drawn sharp.
class ScrylineAssets {
public:
    ScrylineAssets() = delete;

    static constexpr char scrylineMark[] = "ScrylineMark";
    static constexpr char providerGoogle[] = "ProviderGoogle";
    static constexpr char providerGitHub[] = "ProviderGitHub";
    static constexpr char providerFacebook[] = "ProviderFacebook";

    // The four image names.
    static const QStringList &imageNames();
    // The image's renderer, or null for a name that is not bundled. Main thread.
    static QSvgRenderer *renderer(const QString &name);
    // The image drawn at a logical size for a device pixel ratio, its proportions
    // kept and centred; a null pixmap for an unknown name.
    static QPixmap pixmap(const QString &name, QSize logicalSize, qreal devicePixelRatio = 1.0);
    // The application's icon, which every window of ours carries: the mark at the
    // sizes window managers and switchers ask for. Main thread.
    static QIcon applicationIcon();
};

} // namespace scryline
