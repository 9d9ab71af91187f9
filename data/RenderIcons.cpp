// Build-time tool: draws the application's icon, the Scryline mark, at the bitmap
// sizes a desktop asks for, from the same vector image the program bundles.
//
//   scryline_render_icons <mark.svg> <output folder> <size>...
//
// Writes <output folder>/<size>x<size>/com.vellmar.Scryline.png for each size.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    // Images only: no application object and no display, nor wanted during a build.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: scryline_render_icons <mark.svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer mark(arguments.at(1));
    if (!mark.isValid()) {
        std::fprintf(stderr, "render icons: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    for (const QString &argument : arguments.mid(3)) {
        bool number = false;
        const int size = argument.toInt(&number);
        if (!number || size < 1 || size > 4096) {
            std::fprintf(stderr, "render icons: not a size: %s\n", qPrintable(argument));
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2").arg(arguments.at(2)).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        mark.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString path = folder + QStringLiteral("/com.vellmar.Scryline.png");
        if (!QDir().mkpath(folder) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "render icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
