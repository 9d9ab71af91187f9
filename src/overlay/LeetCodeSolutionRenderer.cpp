#include "overlay/LeetCodeSolutionRenderer.h"

#include "base/Text.h"
#include "overlay/LongLines.h"
#include "overlay/OverlayFonts.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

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

// Marks a paragraph that goes on the line of the paragraph before it.
constexpr int continuesLineProperty = QTextFormat::UserProperty + 0x5C1;
// The answer's own characters that a paragraph starts at (see breaksParagraph).
constexpr int openedByProperty = QTextFormat::UserProperty + 0x5C2;
// Marks the paragraphs of a list item, whose bullet's space copies as a space; a
// line that only starts with the same two characters copies them as they are.
constexpr int listItemProperty = QTextFormat::UserProperty + 0x5C3;

const QString bulletMarker = QStringLiteral("\u2022\u00A0");

// The characters the document takes for its own paragraph and frame boundaries
// wherever they are inserted: one of them in a line of the answer (a character
// reference can put any there) would start a paragraph in the format of the one it
// is in, a continuation's too, and be copied as a line feed or as nothing. Each one
// starts a paragraph here that keeps the characters it stands for.
bool breaksParagraph(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
        || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Inserts shown text of one format, giving each paragraph boundary character of it a
// paragraph of its own in the line's format (a CR LF pair one).
void insertShown(QTextCursor &cursor, QStringView text, const QTextCharFormat &format, const QTextBlockFormat &line)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!breaksParagraph(text[i]))
            continue;
        if (i > from)
            cursor.insertText(text.sliced(from, i - from).toString(), format);
        const qsizetype length =
            text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? 2 : 1;
        QTextBlockFormat opened = line;
        opened.setProperty(openedByProperty, text.sliced(i, length).toString());
        cursor.insertBlock(opened, QTextCharFormat());
        i += length - 1;
        from = i + 1;
    }
    if (from < text.size())
        cursor.insertText(text.sliced(from).toString(), format);
}

// Where each paragraph of a line too long, or too richly styled, for one paragraph
// ends: at most longLinePieceLength units and maxRunsPerParagraph styled runs each,
// and never inside a user-perceived character. `runStarts` holds, in order, where
// each run after the first begins.
std::vector<qsizetype> pieceEnds(QStringView line, const std::vector<qsizetype> &runStarts)
{
    std::vector<qsizetype> ends;
    size_t nextRun = 0;
    for (qsizetype start = 0; start < line.size();) {
        while (nextRun < runStarts.size() && runStarts[nextRun] <= start)
            ++nextRun;
        // The run holding `start` and the next maxRunsPerParagraph - 1.
        qsizetype limit = longLinePieceLength;
        const size_t lastRun = nextRun + size_t(maxRunsPerParagraph) - 1;
        if (lastRun < runStarts.size())
            limit = std::min(limit, runStarts[lastRun] - start);
        start += longLinePieceEnd(line.sliced(start), limit);
        ends.push_back(start);
    }
    return ends;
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
            SolutionBlock bullet{{InlineSpan{bulletMarker}}};
            bullet.listItem = true;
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
        // An override or embedding would reorder the rest of its line.
        QStringList texts;
        QString line;
        std::vector<qsizetype> runStarts;
        for (const InlineSpan &span : block.spans) {
            texts.append(withoutDirectionalFormatting(span.text));
            if (!texts.back().isEmpty() && !line.isEmpty() && (runStarts.empty() || runStarts.back() < line.size()))
                runStarts.push_back(line.size());
            line += texts.back();
        }
        // One line of the answer may become several paragraphs (see LongLines.h);
        // they all keep the direction the whole line has, and all but the first are
        // marked as going on the line before them.
        QTextBlockFormat paragraph;
        if (block.listItem)
            paragraph.setProperty(listItemProperty, true);
        std::vector<qsizetype> ends{line.size()};
        if (line.size() > longLinePieceLength || qsizetype(runStarts.size()) >= maxRunsPerParagraph) {
            paragraph.setLayoutDirection(line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            ends = pieceEnds(line, runStarts);
        }
        if (i > 0)
            cursor.insertBlock(paragraph, QTextCharFormat());
        else
            cursor.setBlockFormat(paragraph);
        QTextBlockFormat continuation = paragraph;
        continuation.setProperty(continuesLineProperty, true);

        qsizetype position = 0;
        size_t piece = 0;
        for (qsizetype s = 0; s < block.spans.size(); ++s) {
            const InlineSpan &span = block.spans[s];
            const QString &text = texts[s];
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
            for (qsizetype at = 0; at < text.size();) {
                if (position == ends[piece]) {
                    // A line break of the answer's own just before or after the cut
                    // starts the next paragraph itself.
                    if (cursor.block().length() > 1 && !breaksParagraph(text[at]))
                        cursor.insertBlock(continuation, QTextCharFormat());
                    ++piece;
                }
                const qsizetype taken = std::min(text.size() - at, ends[piece] - position);
                insertShown(cursor, QStringView(text).sliced(at, taken), format, paragraph);
                at += taken;
                position += taken;
            }
        }
    }
    cursor.endEditBlock();
}

bool continuesLine(const QTextBlock &block)
{
    return block.blockFormat().boolProperty(continuesLineProperty);
}

QString plainText(const QTextDocument &document, int from, int to)
{
    QString text;
    if (to <= from)
        return text;
    const QTextBlock first = document.findBlock(from);
    for (QTextBlock block = first; block.isValid() && block.position() <= to; block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const QString openedBy = format.stringProperty(openedByProperty);
        const bool startsLine = openedBy.isEmpty() && !format.boolProperty(continuesLineProperty);
        if (block != first)
            text += startsLine ? QStringLiteral("\n") : openedBy;
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end <= start)
            continue;
        const qsizetype at = text.size();
        text += QStringView(block.text()).sliced(start, end - start);
        // A list item's own space, as the line copies whole.
        if (startsLine && start <= 1 && end > 1 && format.boolProperty(listItemProperty)
            && block.text().startsWith(bulletMarker))
            text[at + 1 - start] = QLatin1Char(' ');
    }
    return text;
}

QString asCopied(const SolutionBlock &block)
{
    QString line = withoutDirectionalFormatting(block.text());
    if (block.listItem && line.startsWith(bulletMarker))
        line[1] = QLatin1Char(' ');
    return line;
}

} // namespace LeetCodeSolutionRenderer
} // namespace scryline
