#include "overlay/LeetCodeSolutionRenderer.h"

#include "base/Text.h"
#include "overlay/LongLines.h"
#include "overlay/OverlayFonts.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace scryline {

QString RenderedSolution::plainText() const
{
    QString text;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += blocks[i].text();
    }
    return text;
}

namespace LeetCodeSolutionRenderer {

namespace {

const QString statusPrefix = QStringLiteral("**Status:**");

// The toolkit lays out a paragraph in time that grows with the square of its
// differently styled runs (16,000 alternating runs take seconds): a line with more
// runs goes on in a new paragraph.
constexpr qsizetype maxRunsPerParagraph = 256;

struct Heading {
    QStringView text;
    double scale;
    QFont::Weight weight;
    bool startsSection;
};

std::optional<Heading> heading(QStringView line)
{
    if (line.startsWith(u"### "))
        return Heading{line.mid(4), 1.12, QFont::Bold, false};
    if (line.startsWith(u"## "))
        return Heading{line.mid(3), 1.28, QFont::Bold, true};
    if (line.startsWith(u"# "))
        return Heading{line.mid(2), 1.5, QFont::ExtraBold, true};
    return std::nullopt;
}

} // namespace

RenderedSolution rendered(const QString &markdown, double baseSize)
{
    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QList<SolutionBlock> blocks;
    // Headings and empty lines wait here until content follows them, so that a
    // heading that only introduces a code block disappears with the block.
    QList<SolutionBlock> pending;
    bool pendingHasHeading = false;
    bool inCode = false;
    bool skippedTitle = false;

    const auto flush = [&] {
        blocks.append(pending);
        pending.clear();
        pendingHasHeading = false;
    };

    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (!inCode && !skippedTitle && blocks.isEmpty() && pending.isEmpty() && line.startsWith(u"# ")) {
            skippedTitle = true;
            continue;
        }
        if (!inCode && line.startsWith(statusPrefix))
            continue;
        if (line.startsWith(u"```")) {
            if (!inCode) {
                pending.clear();
                pendingHasHeading = false;
            }
            inCode = !inCode;
            continue;
        }
        if (inCode)
            continue;
        if (const std::optional<Heading> found = heading(line)) {
            if (found->startsSection && !(blocks.isEmpty() && pending.isEmpty()))
                pending.append(SolutionBlock{});
            pending.append(SolutionBlock{InlineMarkdown::parse(found->text), baseSize * found->scale, found->weight});
            pendingHasHeading = true;
            continue;
        }
        if (line.isEmpty()) {
            pending.append(SolutionBlock{});
            continue;
        }
        flush();
        if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
            SolutionBlock bullet{{InlineSpan{QStringLiteral("\u2022\u00A0")}}};
            const QList<InlineSpan> rest = InlineMarkdown::parse(line.mid(2));
            // Keep the bullet its own unstyled run; merge only when the item starts plain.
            for (const InlineSpan &span : rest) {
                if (bullet.spans.size() == 1 && !span.strong && !span.emphasis && !span.code)
                    bullet.spans.back().text += span.text;
                else
                    bullet.spans.append(span);
            }
            blocks.append(std::move(bullet));
        } else {
            blocks.append(SolutionBlock{InlineMarkdown::parse(line)});
        }
    }
    if (pendingHasHeading)
        flush();

    qsizetype firstShown = 0;
    while (firstShown < blocks.size() && blocks[firstShown].text().isEmpty())
        ++firstShown;
    blocks.remove(0, firstShown);
    return RenderedSolution{blocks};
}

std::optional<QString> leadingTitle(const QString &markdown)
{
    QString text = markdown;
    // A lone carriage return is not a line break here.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(u"# "))
            return line.mid(2).toString();
        const bool blank = std::all_of(line.begin(), line.end(), [](QChar c) {
            return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028)
                && c != QChar(0x2029) && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85);
        });
        if (!blank)
            return std::nullopt;
    }
    return std::nullopt;
}

void fillDocument(QTextDocument &document, const RenderedSolution &solution, const QFont &mono)
{
    document.clear();
    appendBlocks(document, solution, 0, solution.blocks.size(), mono);
}

void appendBlocks(QTextDocument &document, const RenderedSolution &solution, qsizetype from, qsizetype to,
                  const QFont &mono)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (qsizetype i = from; i < to; ++i) {
        const SolutionBlock &block = solution.blocks[i];
        // One line of the answer may become several paragraphs (see LongLines.h);
        // they all keep the direction the whole line has.
        QTextBlockFormat paragraph;
        qsizetype lineLength = 0;
        for (const InlineSpan &span : block.spans)
            lineLength += span.text.size();
        if (lineLength > longLinePieceLength || block.spans.size() > maxRunsPerParagraph) {
            const bool rightToLeft = withoutDirectionalFormatting(block.text()).isRightToLeft();
            paragraph.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        }
        if (i > 0)
            cursor.insertBlock(paragraph, QTextCharFormat());
        else
            cursor.setBlockFormat(paragraph);
        qsizetype pieceLength = 0;
        qsizetype pieceRuns = 0;
        for (const InlineSpan &span : block.spans) {
            QTextCharFormat format;
            if (block.headingPointSize) {
                format.setFontPointSize(OverlayFonts::pointsForPixels(*block.headingPointSize));
                format.setFontWeight(block.headingWeight);
            }
            if (span.strong)
                format.setFontWeight(std::max<int>(QFont::Bold, format.fontWeight()));
            if (span.emphasis)
                format.setFontItalic(true);
            if (span.code)
                format.setFontFamilies(mono.families());
            // An override or embedding would reorder the rest of its line.
            const QString text = withoutDirectionalFormatting(span.text);
            for (qsizetype at = 0; at < text.size();) {
                if (pieceLength >= longLinePieceLength || pieceRuns >= maxRunsPerParagraph) {
                    cursor.insertBlock(paragraph, QTextCharFormat());
                    pieceLength = 0;
                    pieceRuns = 0;
                }
                const qsizetype taken =
                    longLinePieceEnd(QStringView(text).sliced(at), longLinePieceLength - pieceLength);
                cursor.insertText(text.sliced(at, taken), format);
                at += taken;
                pieceLength += taken;
                ++pieceRuns;
            }
        }
    }
    cursor.endEditBlock();
}

} // namespace LeetCodeSolutionRenderer
} // namespace scryline
