#pragma once

#include "overlay/InlineMarkdown.h"

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

class QTextBlock;
class QTextDocument;

namespace scryline {

// One line of a rendered solution. A heading carries the font size and weight its
// level gives; every other block is drawn in the view's own font.
struct SolutionBlock {
    QList<InlineSpan> spans;
    std::optional<double> headingPointSize;
    QFont::Weight headingWeight = QFont::Normal;
    // A list item: its text starts with the bullet and a no-break space.
    bool listItem = false;

    QString text() const { return InlineMarkdown::plainText(spans); }
    bool operator==(const SolutionBlock &) const = default;
};

// The explanation of a LeetCode answer, one block per shown line.
struct RenderedSolution {
    QList<SolutionBlock> blocks;

    // The blocks' text, one line feed between neighbours.
    QString plainText() const;
    bool operator==(const RenderedSolution &) const = default;
};

// Turns a LeetCode answer's Markdown into the explanation that the result overlay
// shows. The rules work line by line and only on line starts: the leading
// "# title" line, every "**Status:**" line and every fenced block (with the
// headings waiting just before it) are dropped; "#", "##" and "###" become
// headings; "- " and "* " become bullets; everything else is one line of inline
// Markdown. Nothing else is block syntax: "1.", ">", indented code and "---" stay
// text as written.
namespace LeetCodeSolutionRenderer {

RenderedSolution rendered(const QString &markdown, double baseSize);

// The title on the first non-blank line when it is "# title", else absent.
std::optional<QString> leadingTitle(const QString &markdown);

// Replaces the document's contents with the solution: one paragraph per block,
// headings in their own size (logical pixels) and weight, strong in bold, emphasis in italics and
// code in `mono`. A block too long or too richly styled for the toolkit to lay out
// quickly goes on in further paragraphs of the same direction; directional
// overrides, embeddings and isolates are left out, so that no character of the
// answer reorders the rest of its line.
void fillDocument(QTextDocument &document, const RenderedSolution &solution, const QFont &mono);
// Adds the solution's blocks from `from` up to (not including) `to` at the end of a
// document that holds its blocks before `from`, as fillDocument lays them out.
void appendBlocks(QTextDocument &document, const RenderedSolution &solution, qsizetype from, qsizetype to,
                  const QFont &mono);

// Whether a paragraph of a filled document goes on the line of the paragraph
// before it: a long line laid out in several paragraphs.
bool continuesLine(const QTextBlock &block);
// The text between two positions of a filled document as it is copied: the
// answer's shown text exactly, each line as one line however many paragraphs it was
// laid out in, and every character the document keeps for itself (carriage returns,
// paragraph separators, frame markers) as it stands in the answer; only a list
// item's own no-break space, after its bullet, becomes a plain space.
QString plainText(const QTextDocument &document, int from, int to);
// A whole block as plainText copies it from a filled document.
QString asCopied(const SolutionBlock &block);

} // namespace LeetCodeSolutionRenderer

} // namespace scryline
