/*
 * Checks how a markdown answer becomes styled blocks, how those blocks fill a QTextDocument, and
 * how text copied from that document gives back the answer. Small tables of named cases fix the
 * line and inline rules, with styled spans written out as compact text so that a whole result
 * compares as one string. The long-line tests follow one path: a line is rendered, its text is cut
 * at ends between whole characters, the pieces become paragraphs, and these are joined or copied
 * and compared with the line. Character ends come from a shared helper and serve as the yardstick
 * for each cut. Generated lines then put the same bounds and the copy to the test over many shapes
 * of line.
 */
#include "overlay/InlineMarkdown.h"
#include "overlay/LeetCodeSolutionRenderer.h"
#include "overlay/LongLines.h"
#include "support/LongLineCases.h"

#include <QTextBlock>
#include <QTextDocument>

#include <random>

#include <gtest/gtest.h>

using namespace scryline;
using test::characterEnds;
using test::firstDifference;
using test::straddleCases;
using test::StraddleCase;

// Stands in the global namespace because GoogleTest finds PrintTo through the namespace of the
// argument's type, and QString lives there. Moved into the unnamed namespace below, it would no
// longer be found, and a failure would not show the text in this form.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Spans as a compact markup: **strong**, _emphasis_, `code`; nested in that order.
QString describe(const QList<InlineSpan> &spans)
{
    QString out;
    for (const InlineSpan &span : spans) {
        QString text = span.text;
        // The marks wrap from the inside out, so the order of these three tests fixes the
        // notation: a span that is strong and emphasised reads **_b_**, never _**b**_.
        if (span.code)
            text = '`' + text + '`';
        if (span.emphasis)
            text = '_' + text + '_';
        if (span.strong)
            text = "**" + text + "**";
        // Nothing separates spans, so two neighbouring plain spans look like one. A test that
        // cares about the number of spans has to look at the list itself.
        out += text;
    }
    return out;
}

// One line per block; a heading starts with its size and weight in braces.
QString describe(const RenderedSolution &solution)
{
    QStringList lines;
    for (const SolutionBlock &block : solution.blocks) {
        QString line = describe(block.spans);
        // Only headings carry a point size. With the base of 12.5 used by render, a second-level
        // heading "B" reads {16 700}B, while a paragraph has no prefix at all.
        if (block.headingPointSize)
            line = QStringLiteral("{%1 %2}").arg(*block.headingPointSize).arg(int(block.headingWeight)) + line;
        lines << line;
    }
    // An empty block leaves an empty line here, so blank lines can be counted in the expected
    // text. No blocks and a single empty block both give an empty string and can't be told apart.
    return lines.join('\n');
}

// The base size is fixed at 12.5, and the heading prefixes expected in the line rules hold for
// that base only.
QString render(const QString &markdown)
{
    return describe(LeetCodeSolutionRenderer::rendered(markdown, 12.5));
}

// Shared by the tables of line rules and inline spans. The tests further down that declare their
// own Case inside the function hide this one there.
struct Case {
    const char *name;
    QString markdown;
    QString shown;
};

} // namespace

TEST(LeetCodeSolutionRenderer, LineRules)
{
    // Expected prefixes for the base of 12.5: 1.5 times gives 18.75, 1.28 times gives 16 and 1.12
    // times gives 14.
    const QString h1 = "{18.75 800}";
    const QString h2 = "{16 700}";
    const QString h3 = "{14 700}";
    // Several rules only show when cases are read together. A title is dropped on the very first
    // line only; after an empty line it is a heading. First and second-level headings get an extra
    // blank line when content comes before them, even if one is already there, so "a", an empty
    // line and "## B" show two empty lines between them; a third-level heading gets none. A
    // heading directly before a fence vanishes with the code.
    const Case cases[] = {
        {"title and status dropped", "# Two Sum\n**Status:** Live / Unvalidated\nUse a hash map.", "Use a hash map."},
        {"title after an empty line is a heading", "\n# Two Sum\nUse a hash map.", h1 + "Two Sum\nUse a hash map."},
        {"heading that introduces code goes with it",
         "## Approach\nScan once.\n## Code\n```python\nx = 1\n```\n## Complexity\nO(n).",
         h2 + "Approach\nScan once.\n\n" + h2 + "Complexity\nO(n)."},
        {"bullets", "- first\n* second\n+ third",
         QString::fromUtf8("\u2022\u00A0first\n\u2022\u00A0second\n+ third")},
        {"indented marker is a paragraph", "  - indented", "  - indented"},
        {"four hashes and a hash without space are paragraphs", "#### Detail\n#Detail", "#### Detail\n#Detail"},
        {"third-level heading", "a\n### Note", "a\n" + h3 + "Note"},
        {"link keeps its text only", "See [the docs](https://example.com/x \"t\") now.", "See the docs now."},
        {"only fenced content", "```\ncode\n```\n```js\nmore\n```", ""},
        {"section heading after content gets a blank line", "a\n\n## B", "a\n\n\n" + h2 + "B"},
        {"unterminated fence drops the rest", "a\n```\nb\n\nc", "a"},
        {"every status line goes", "x\n**Status:** a\ny\n**Status:** b", "x\ny"},
        {"status text inside a fence is code", "```\n**Status:** a\n```\nb", "b"},
        {"trailing heading stays with its empty lines", "a\n\n### T", "a\n\n" + h3 + "T"},
        {"trailing empty lines go", "a\n\n\n", "a"},
        {"blank lines between paragraphs stay", "a\n\n\nb", "a\n\n\nb"},
        {"block-like lines stay text", "1. x\n> q\n    code\n---\n***", "1. x\n> q\n    code\n---\n***"},
        {"spaces-only line is content", "a\n   \nb", "a\n   \nb"},
        {"indented fence is text", "  ```\nx", "  ```\nx"},
        {"second title line is a heading", "# A\n# B\nc", h1 + "B\nc"},
        {"title further down is a heading", "text\n# Title", "text\n\n" + h1 + "Title"},
        {"heading text is inline markdown", "## **Big** idea", h2 + "**Big** idea"},
        {"bullet text is inline markdown", "- use `dict` *once*", QString::fromUtf8("\u2022\u00A0use `dict` _once_")},
        {"CRLF", "# T\r\na\r\n\r\nb", "a\n\nb"},
        {"lone CR", "# T\ra\r\rb", "a\n\nb"},
        {"empty answer", "", ""},
    };
    for (const Case &c : cases) {
        // Names the case in a failure message, since all rows fail at the same statement below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(c.markdown), c.shown);
    }
}

TEST(LeetCodeSolutionRenderer, HeadingSizesFollowTheBase)
{
    const RenderedSolution solution = LeetCodeSolutionRenderer::rendered("x\n# a\n## b\n### c", 15);
    // Four lines of markdown give six blocks: x, an empty one, a, an empty one, b, c. The check
    // must stop the test on a mismatch because the lines below index into the list.
    ASSERT_EQ(solution.blocks.size(), 6);
    EXPECT_DOUBLE_EQ(*solution.blocks[2].headingPointSize, 22.5);
    EXPECT_EQ(solution.blocks[2].headingWeight, QFont::ExtraBold);
    // The factors hold for another base: 15 times 1.28 is 19.2, and 15 times 1.12 is 16.8. Block 3
    // is the inserted blank line, hence the step from 2 to 4.
    EXPECT_DOUBLE_EQ(*solution.blocks[4].headingPointSize, 19.2);
    EXPECT_DOUBLE_EQ(*solution.blocks[5].headingPointSize, 16.8);
    // Sizes are optional, and a paragraph must leave its own unset; describe relies on this to
    // tell the two apart.
    EXPECT_FALSE(solution.blocks[0].headingPointSize);
    EXPECT_EQ(solution.plainText(), "x\n\na\n\nb\nc");
}

// The title lookup reads lines differently from the renderer. It passes over leading blank lines,
// even ones with spaces or tabs, where the renderer drops a title on the first line only. It also
// takes a lone carriage return as part of the text, where the renderer breaks the line there.
TEST(LeetCodeSolutionRenderer, LeadingTitle)
{
    struct TitleCase {
        const char *name;
        QString markdown;
        // An absent value means that the first line with content is not a first-level heading,
        // which is not the same as a title with empty text.
        std::optional<QString> title;
    };
    const TitleCase cases[] = {
        {"first line", "# Two Sum\ntext", "Two Sum"},
        {"after blank lines", "\n  \t\n# Two Sum", "Two Sum"},
        {"not trimmed", "#  Spaced  \nx", " Spaced  "},
        {"second level is no title", "## Title\nx", std::nullopt},
        {"text first", "intro\n# Title", std::nullopt},
        {"hash without space", "#Title", std::nullopt},
        {"CRLF", "\r\n# Two Sum\r\nx", "Two Sum"},
        {"lone CR is no line break", "# A\rB", "A\rB"},
        {"lone CR hides a later title", "x\r# T", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeetCodeSolutionRenderer::leadingTitle(c.markdown), c.title);
    }
}

TEST(InlineMarkdown, Spans)
{
    // The less obvious rows follow CommonMark's delimiter rules. In "*foo**bar**baz*" the inner
    // double star could both open and close, and 1 + 2 is a multiple of three, so it may not close
    // the single star; that star waits for the last one and the emphasis covers all three words.
    // Code loses one space on each side, so two spaces of padding leave one. An underscore inside
    // a word is text, while a star there is a marker.
    const Case cases[] = {
        {"plain", "just text", "just text"},
        {"strong, emphasis, code", "**b** and *e* and `c`", "**b** and _e_ and `c`"},
        {"underscores", "_e_ __s__", "_e_ **s**"},
        {"intraword underscores stay", "snake_case_name and foo_bar_", "snake_case_name and foo_bar_"},
        {"intraword star is emphasis", "foo*bar*", "foo_bar_"},
        {"spaced stars stay", "2 * 3 * 4", "2 * 3 * 4"},
        {"triple", "***both***", "**_both_**"},
        {"nested", "*a **b** c*", "_a _**_b_**_ c_"},
        {"rule of three", "*foo**bar**baz*", "_foo_**_bar_**_baz_"},
        {"unclosed strong", "**unclosed", "**unclosed"},
        {"escapes", "\\*not\\* \\_x\\_ \\[y\\] \\`z\\`", "*not* _x_ [y] `z`"},
        {"backslash before a letter stays", "a\\b", "a\\b"},
        {"code keeps markers", "`*x* [y](z)`", "`*x* [y](z)`"},
        {"double backtick code", "`` a`b ``", "`a`b`"},
        {"code padding stripped once", "`  x  `", "` x `"},
        {"unclosed backticks", "``unclosed`", "``unclosed`"},
        {"link", "[text](http://x.y \"title\")", "text"},
        {"styled link text", "[**bold** link](u)", "**bold** link"},
        {"link with parentheses in target", "[w](https://e.org/a_(b)) x", "w x"},
        {"link with angle target", "[w](<a b>)", "w"},
        {"image alt text", "![alt *x*](img.png)", "alt x"},
        {"brackets without target", "[not a link] [a](b", "[not a link] [a](b"},
        {"autolink", "<https://a.b/c>", "https://a.b/c"},
        {"email autolink", "<me@example.com>", "me@example.com"},
        {"raw html stays literal", "<b>bold</b> <img src=x>", "<b>bold</b> <img src=x>"},
        {"character references", "&amp; &lt;x&gt; &#65;&#x42; &bogus; & ;", "& <x> AB &bogus; & ;"},
        {"white space kept", "  two  spaces\t", "  two  spaces\t"},
        {"emphasis across a link", "*a [b](c) d*", "_a b d_"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(InlineMarkdown::parse(c.markdown)), c.shown);
    }
}

TEST(InlineMarkdown, AdjacentSpansOfOneStyleMerge)
{
    // An escape, a character reference and a link's text all lie in the plain part, and each could
    // end a span. They must come out as one, which the compact markup could not show, so the list
    // is compared directly.
    const QList<InlineSpan> spans = InlineMarkdown::parse(u"a\\*b &amp; [c](d) *e*");
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0], (InlineSpan{"a*b & c "}));
    EXPECT_EQ(spans[1], (InlineSpan{"e", false, true, false}));
}

TEST(LeetCodeSolutionRenderer, FillsADocumentBlockByBlock)
{
    QTextDocument document;
    // Filling has to replace what the document held; leftover text would show in the comparison of
    // the whole text below.
    document.setPlainText("old contents");
    const QFont mono("DejaVu Sans Mono");
    LeetCodeSolutionRenderer::fillDocument(
        document, LeetCodeSolutionRenderer::rendered("## Idea\nUse **a** `map`.\n\nDone.", 12.5), mono);

    EXPECT_EQ(document.toPlainText(), "Idea\nUse a map.\n\nDone.");
    // Heading, paragraph, empty line and last paragraph: an empty line of the answer is a
    // paragraph of its own.
    ASSERT_EQ(document.blockCount(), 4);
    const QTextBlock heading = document.firstBlock();
    EXPECT_EQ(heading.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_GT(heading.begin().fragment().charFormat().fontPointSize(), 0);

    QStringList styled;
    // Walks the fragments of the paragraph after the heading. Each fragment is one run of a single
    // format, so the styled words turn up separately and the plain text between them adds nothing
    // to the list.
    for (auto it = heading.next().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.fontWeight() >= QFont::Bold)
            styled << "bold:" + it.fragment().text();
        // Compares the whole family list, so code must carry exactly the families of the font
        // passed in.
        if (format.fontFamilies().toStringList() == mono.families())
            styled << "mono:" + it.fragment().text();
    }
    EXPECT_EQ(styled, (QStringList{"bold:a", "mono:map"}));
    // A link never becomes an anchor: the document holds no link anywhere.
    LeetCodeSolutionRenderer::fillDocument(document, LeetCodeSolutionRenderer::rendered("[x](http://e)", 12.5), mono);
    // The fragment checked is the link's text, the only content of the document after the second
    // fill.
    EXPECT_FALSE(document.firstBlock().begin().fragment().charFormat().isAnchor());
}

TEST(LongLines, PieceEndsAfterASpaceOrBetweenWholeCharacters)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 units, one character
    struct Case {
        const char *name;
        QString text;
        qsizetype limit;
        qsizetype end;
    };
    // Ends are counted in UTF-16 units. In "aaaa bbbbbb" with a limit of 8 the space ends at 5,
    // past half the limit, so the cut goes there; in "a bbbbbbbbbb" it ends at 2, which would
    // leave a very short piece, so the cut stays at 8. With five accented letters of two units
    // each, a limit of 5 falls inside the third and the cut moves back to 4. Only a first
    // character longer than the limit pushes the end beyond it.
    const Case cases[] = {
        {"fits", "abc", 5, 3},
        {"after the last space in the second half", "aaaa bbbbbb", 8, 5},
        {"a space in the first half only", "a bbbbbbbbbb", 8, 8},
        {"no space", "abcdefghij", 4, 4},
        {"accent kept with its letter", QStringLiteral("e\u0301").repeated(5), 5, 4},
        {"surrogate pair kept whole", QStringLiteral("\U0001F600").repeated(5), 5, 4},
        {"joined emoji kept whole", family.repeated(3), 10, 8},
        {"one character longer than the limit is a piece of its own", family + "x", 3, 8},
        {"a limit of one before a surrogate pair", QStringLiteral("\U0001F600x"), 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(longLinePieceEnd(c.text, c.limit), c.end);
    }
}

TEST(LongLines, APieceNeverEndsInsideACharacterAtTheLimit)
{
    for (const StraddleCase &c : straddleCases()) {
        SCOPED_TRACE(c.name);
        const QSet<qsizetype> ends = characterEnds(c.line);
        const qsizetype end = longLinePieceEnd(c.line, longLinePieceLength);
        EXPECT_TRUE(ends.contains(end)) << end;
        // A negative value marks a case with no fixed expected end, because the answer depends on
        // how the toolkit groups characters.
        if (c.firstEnd >= 0) {
            EXPECT_EQ(end, c.firstEnd);
        } else {
            // The last end at or before the limit, whatever the toolkit's clusters are.
            qsizetype last = 0;
            // The set has no order, so the largest end that still fits is found by going through
            // all of it.
            for (const qsizetype e : ends)
                if (e <= longLinePieceLength)
                    last = std::max(last, e);
            EXPECT_EQ(end, last);
        }
    }
}

// The LeetCode answer cuts a long line into paragraphs between whole characters
// too, however the styled runs fall: a run ending just short of the limit leaves
// too little room for the character after it, which then starts the next paragraph.
TEST(LeetCodeSolutionRenderer, CutsALongLineOnlyBetweenWholeCharacters)
{
    std::vector<StraddleCase> cases = straddleCases();
    // The emphasised run fills 4095 units and an emoji takes two, which would make 4097. The
    // paragraph therefore ends at 4095, one unit short of the limit.
    cases.push_back({"a styled run ending one unit short of the limit",
                     "*" + QString(4095, QLatin1Char('a')) + "*" + QStringLiteral("\U0001F600").repeated(10), 4095});
    // The three marks belong to the last letter although the style changes between them. That
    // character starts at 4095 and reaches past the limit, so it moves to the next paragraph
    // whole, across the border of the two runs.
    cases.push_back({"a styled run ending at the limit before a mark",
                     "*" + QString(4096, QLatin1Char('a')) + "*" + QString(3, QChar(0x0301)) + "bbb", 4095});
    for (const StraddleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const RenderedSolution solution = LeetCodeSolutionRenderer::rendered(c.line, 12.5);
        ASSERT_EQ(solution.blocks.size(), 1);
        const QString shown = solution.blocks[0].text();
        // Taken from the rendered text and not from the case's line, since the emphasis markers
        // are gone by then and the offsets have shifted.
        const QSet<qsizetype> ends = characterEnds(shown);
        QTextDocument document;
        LeetCodeSolutionRenderer::fillDocument(document, solution, QFont("DejaVu Sans Mono"));
        ASSERT_GT(document.blockCount(), 1);
        QString joined;
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
            // Before the append, the length of the joined text is the offset where this paragraph
            // starts. The first starts at 0, which is no cut.
            if (block != document.firstBlock()) {
                EXPECT_TRUE(ends.contains(joined.size())) << "a paragraph starts at " << joined.size();
            }
            // The mark must be missing on the first paragraph and present on each later one, as
            // the document holds a single line of the answer.
            EXPECT_EQ(LeetCodeSolutionRenderer::continuesLine(block), block != document.firstBlock());
            joined += block.text();
        }
        EXPECT_EQ(joined, shown);
        if (c.firstEnd >= 0) {
            // A block's length counts its closing separator, which is not part of the text, hence
            // the minus one.
            EXPECT_EQ(document.firstBlock().length() - 1, c.firstEnd);
        }
    }
}

// A line laid out in several paragraphs copies as the one line it is.
TEST(LeetCodeSolutionRenderer, CopiesTheAnswersOwnLines)
{
    // Each word is six units wide, so word n starts at 6n and the line has 5640 units, more than
    // one paragraph holds. The fixed width lets the expected slices below be worked out by
    // multiplication.
    QString longLine;
    for (int i = 0; i < 940; ++i)
        longLine += QStringLiteral("w%1 ").arg(i, 4, 10, QLatin1Char('0'));
    // Gives 600 units but 600 styled runs, so this line is split by its runs and not by its
    // length.
    const QString manyRuns = QStringLiteral("*a*b").repeated(300);
    const QString markdown = "# Title\n## Idea\n- first\n" + longLine + "\n\n" + manyRuns + "\nlast";
    QTextDocument document;
    LeetCodeSolutionRenderer::fillDocument(document, LeetCodeSolutionRenderer::rendered(markdown, 12.5),
                                           QFont("DejaVu Sans Mono"));
    // The answer shows six lines, so more than seven paragraphs means that at least two were added
    // by splitting.
    ASSERT_GT(document.blockCount(), 7) << "the long lines take several paragraphs each";

    // The bullet is shown with a no-break space but copies with an ordinary one, and the dropped
    // title does not come back.
    const QString whole = "Idea\n\u2022 first\n" + longLine + "\n\n" + QStringLiteral("ab").repeated(300) + "\nlast";
    const auto at = [&document](const QString &marker) { return document.find(marker).selectionStart(); };
    const QTextBlock runs = document.findBlock(at(QStringLiteral("abab")));
    QTextBlock runsEnd = runs;
    // Steps to the last paragraph of the same line; the line "last" is no continuation and ends
    // the walk.
    while (LeetCodeSolutionRenderer::continuesLine(runsEnd.next()))
        runsEnd = runsEnd.next();
    struct Case {
        const char *name;
        int from;
        int to;
        QString copied;
    };
    // Ranges are document positions with the end left out. Words 600 to 699 cover units 3600 to
    // 4200 and so span the cut near 4096, where no line break may appear in the copy. For the line
    // of runs, the end stops before the last paragraph's separator, or a line break would be
    // copied too.
    const Case cases[] = {
        {"everything", 0, document.characterCount() - 1, whole},
        {"across the cut of the long line", at("w0600"), at("w0700"), longLine.mid(600 * 6, 100 * 6)},
        {"the whole line of styled runs", runs.position(), runsEnd.position() + runsEnd.length() - 1,
         QStringLiteral("ab").repeated(300)},
        {"from the long line into the next", at("w0939"), runs.position() + 2, "w0939 \n\nab"},
        {"nothing", 3, 3, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeetCodeSolutionRenderer::plainText(document, c.from, c.to), c.copied);
    }
}

// The toolkit lays a paragraph out in time that grows with the square of its styled
// runs: a line of 16,000 alternating runs took seconds. Such a line, and any line
// too long to lay out at once, goes on in further paragraphs, all of the line's own
// direction, with every character kept in order.
TEST(LeetCodeSolutionRenderer, SpreadsAnOverlongLineOverBoundedParagraphs)
{
    struct Case {
        const char *name;
        QString markdown;
        QString shown;
        Qt::LayoutDirection direction;
    };
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD ");
    // The three lines pass the bounds in different ways: 16,000 runs in as many units, 25,000
    // units in one run, and 15,000 units of right-to-left text.
    const Case cases[] = {
        {"alternating emphasis", QStringLiteral("*a*b").repeated(8000), QStringLiteral("ab").repeated(8000),
         Qt::LeftToRight},
        {"one long line", QStringLiteral("word ").repeated(5000), QStringLiteral("word ").repeated(5000),
         Qt::LeftToRight},
        {"a right-to-left line", hebrew.repeated(3000), hebrew.repeated(3000), Qt::RightToLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        LeetCodeSolutionRenderer::fillDocument(document, LeetCodeSolutionRenderer::rendered(c.markdown, 12.5),
                                               QFont("DejaVu Sans Mono"));
        EXPECT_GT(document.blockCount(), 1);
        QString joined;
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
            // Counts fragments, the styled runs as the document stores them after any merging of
            // equal formats.
            int runs = 0;
            for (auto it = block.begin(); !it.atEnd(); ++it)
                ++runs;
            EXPECT_LE(runs, 256);
            EXPECT_LE(block.length() - 1, 4096);
            // The direction is set on every paragraph of a split line. Left to automatic
            // detection, each would take its direction from its own text alone, and a continuation
            // could turn out differently from the line's start.
            EXPECT_EQ(block.blockFormat().layoutDirection(), c.direction);
            joined += block.text();
        }
        EXPECT_EQ(joined, c.shown);
    }

    // Ordinary lines stay one paragraph each and take their direction from their text.
    QTextDocument document;
    LeetCodeSolutionRenderer::fillDocument(document, LeetCodeSolutionRenderer::rendered("one *two*\nthree", 12.5),
                                           QFont("DejaVu Sans Mono"));
    EXPECT_EQ(document.blockCount(), 2);
    // A line that is not split keeps the automatic setting, so the explicit direction is confined
    // to lines with continuations.
    EXPECT_EQ(document.firstBlock().blockFormat().layoutDirection(), Qt::LayoutDirectionAuto);
}

TEST(InlineMarkdown, HostileLinesStayTextWithoutExhaustingTheStack)
{
    // Deeply nested images and links would recurse once per level.
    QString nested;
    for (int i = 0; i < 20000; ++i)
        nested += "![";
    nested += "x";
    for (int i = 0; i < 20000; ++i)
        nested += "](y)";
    // Past some depth the brackets are left as literal text, so the outermost closing part is
    // still there at the end and the innermost x survives.
    const QString shown = InlineMarkdown::plainText(InlineMarkdown::parse(nested));
    EXPECT_TRUE(shown.endsWith("](y)"));
    EXPECT_TRUE(shown.contains('x'));

    // A target with more nested parentheses than any real one is not a link.
    const QString parens = "[a](" + QString(40, '(') + QString(40, ')') + ")";
    EXPECT_EQ(InlineMarkdown::plainText(InlineMarkdown::parse(parens)), parens);
}

namespace {

// Where a line is cut, piece by piece, as the answer views cut it.
std::vector<qsizetype> pieceEnds(const QString &line)
{
    std::vector<qsizetype> ends;
    // Each round measures the rest of the line and adds the piece's length, so the stored ends
    // count from the line's start. The loop needs pieces of at least one unit to finish, and an
    // empty line gives no ends.
    for (qsizetype at = 0; at < line.size();) {
        at += longLinePieceEnd(QStringView(line).sliced(at), longLinePieceLength);
        ends.push_back(at);
    }
    return ends;
}

// Whether [from, to) of `text` is at most one user-perceived character.
bool oneCharacter(const QSet<qsizetype> &ends, qsizetype from, qsizetype to)
{
    // Looks strictly between the two offsets: an end at either border is expected, and only one
    // inside proves a second character. An empty range counts as true.
    for (qsizetype at = from + 1; at < to; ++at)
        if (ends.contains(at))
            return false;
    return true;
}

} // namespace

// Properties of the cut, over many lines made around the places where it falls: a
// piece ends between two user-perceived characters, is longer than the limit only
// when it is one character, and the pieces give back the line.
TEST(LongLines, PiecesOfGeneratedLinesHoldWholeCharactersUpToTheLimit)
{
    for (const test::GeneratedLine &line : test::generatedLines(150, 50)) {
        const QSet<qsizetype> ends = characterEnds(line.shown);
        qsizetype start = 0;
        for (const qsizetype end : pieceEnds(line.shown)) {
            SCOPED_TRACE(testing::Message() << "a piece " << start << ".." << end << " of a line of "
                                            << line.shown.size());
            // A piece without content stops the test, since the checks after it assume a real
            // range.
            ASSERT_GT(end, start);
            EXPECT_TRUE(ends.contains(end));
            // Being over the limit is allowed in one case only, when there is no character border
            // inside the piece to cut at.
            if (end - start > longLinePieceLength) {
                EXPECT_TRUE(oneCharacter(ends, start, end));
            }
            start = end;
        }
        // Each piece starts where the one before ended, so reaching the line's size proves that
        // nothing was skipped or left over.
        EXPECT_EQ(start, line.shown.size());
    }
}

// The same lines in the LeetCode answer: each paragraph holds whole characters, at
// most the limit's units (more only for one character) and 256 styled runs, and a
// copy of any part gives back the answer's text exactly, whatever the document
// keeps for itself, before the next line as after it.
TEST(LeetCodeSolutionRenderer, GeneratedLinesKeepTheirBoundsAndCopyExactly)
{
    const QFont mono("DejaVu Sans Mono");
    const std::vector<test::GeneratedLine> lines = test::generatedLines(150, 50);
    for (size_t i = 0; i < lines.size(); ++i) {
        const test::GeneratedLine &line = lines[i];
        SCOPED_TRACE(testing::Message() << "line " << i << " of " << line.shown.size() << " units and " << line.runs
                                        << " runs");
        // A line after the generated one makes the copy cross a true line break, which must appear
        // exactly once among the breaks between continuation paragraphs that must not.
        const QString next = QStringLiteral("next");
        const RenderedSolution solution = LeetCodeSolutionRenderer::rendered(line.markdown + "\n" + next, 12.5);
        ASSERT_EQ(solution.blocks.size(), 2);
        // A result of -1 means no difference. The test stops otherwise, because all later
        // expectations are built from the line as generated.
        ASSERT_EQ(firstDifference(solution.blocks[0].text(), line.shown), -1) << "the line as the renderer reads it";
        // What is copied may be shorter than what is shown, so the character ends further down are
        // taken from this text and not from the shown line.
        const QString copied = withoutDirectionalFormatting(line.shown);
        const QString whole = copied + "\n" + next;

        QTextDocument document;
        LeetCodeSolutionRenderer::fillDocument(document, solution, mono);
        const int end = document.characterCount() - 1;
        EXPECT_EQ(firstDifference(LeetCodeSolutionRenderer::plainText(document, 0, end), whole), -1);
        // As a copy while the answer fills in gives the lines not yet in.
        EXPECT_EQ(firstDifference(LeetCodeSolutionRenderer::asCopied(solution.blocks[0]), copied), -1);

        const QSet<qsizetype> ends = characterEnds(copied);
        // Seeded with the line's index, so a failing line meets the same positions on each run.
        std::mt19937 random{unsigned(i)};
        std::vector<int> positions{0, end};
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
            // Where the paragraph starts in the copied text.
            const qsizetype at = LeetCodeSolutionRenderer::plainText(document, 0, block.position()).size();
            // Leaves out the start of the answer and the start of the following line, whose offset
            // is one past the copied line because of the line break.
            if (at > 0 && at <= copied.size()) {
                EXPECT_TRUE(ends.contains(at)) << "a paragraph starts at " << at;
            }
            // The last paragraph is the added line, which has no bounds to check and would add no
            // positions beyond the end already listed.
            if (block.blockNumber() == document.blockCount() - 1)
                break;
            int runs = 0;
            for (auto it = block.begin(); !it.atEnd(); ++it)
                ++runs;
            EXPECT_LE(runs, 256);
            if (block.length() - 1 > longLinePieceLength) {
                EXPECT_TRUE(oneCharacter(ends, at, at + block.length() - 1)) << "a paragraph of " << block.length() - 1;
            }
            positions.push_back(block.position());
            // The remainder reaches at most the block's length minus one, so the position lies
            // within the text or right before the separator, never in the next paragraph.
            positions.push_back(block.position() + int(random() % unsigned(block.length())));
        }
        // Any part copies as the same part of the whole.
        for (const int from : positions) {
            const int to = positions[random() % positions.size()];
            // The second position is drawn at random and may lie before the first; such a pair is
            // no range and is passed over.
            if (to < from)
                continue;
            // Document positions and offsets in the copied text need not agree, so both borders
            // are translated by measuring the copy up to them. The slice between must equal the
            // direct copy, which fails if a range starting mid-line gains or loses a character.
            const qsizetype a = LeetCodeSolutionRenderer::plainText(document, 0, from).size();
            const qsizetype b = LeetCodeSolutionRenderer::plainText(document, 0, to).size();
            EXPECT_EQ(firstDifference(LeetCodeSolutionRenderer::plainText(document, from, to), whole.mid(a, b - a)), -1)
                << "from " << from << " to " << to;
        }
    }
}

// The named cases the properties were found with.
TEST(LeetCodeSolutionRenderer, LongLineCasesCopyExactly)
{
    const auto a = [](qsizetype n) { return QString(n, QLatin1Char('a')); };
    struct Case {
        const char *name;
        QString markdown;
        QString copied;
        int paragraphs;
    };
    // The paragraph counts follow from the bounds and from characters that break a paragraph
    // themselves. 5000 letters, a line feed and b give 4096, then 904, then b, so three. After
    // exactly 4096 letters a line feed still gives two, as its own break serves as the cut. With
    // 256 runs filling the first paragraph, the 257th stands alone and the line feed starts a
    // third. A carriage return with its line feed makes one break, yet both must be copied.
    const Case cases[] = {
        {"a line one unit past the limit", a(4097), a(4097), 2},
        {"a line two units past the limit", a(4098), a(4098), 2},
        {"257 styled runs", QStringLiteral("*a*b").repeated(128) + "*a*", QStringLiteral("ab").repeated(128) + "a", 2},
        {"a line feed of the answer right after a cut", a(4096) + "&#10;b", a(4096) + "\nb", 2},
        {"a line feed of the answer right before a cut", a(4095) + "&#10;b" + a(10), a(4095) + "\nb" + a(10), 2},
        {"a line feed right after the 256th run", QStringLiteral("*a*b").repeated(128) + "*a*&#10;c",
         QStringLiteral("ab").repeated(128) + "a\nc", 3},
        {"a line feed of the answer in a continuation", a(5000) + "&#10;b", a(5000) + "\nb", 3},
        {"a carriage return", "a&#13;b", "a\rb", 2},
        {"a carriage return and line feed", "a&#13;&#10;b", "a\r\nb", 2},
        {"frame markers", "a&#xFDD0;b&#xFDD1;c", QStringLiteral("a\uFDD0b\uFDD1c"), 3},
        {"separators", "a&#x2028;b&#x2029;c", QStringLiteral("a\u2028b\u2029c"), 2},
        {"an object replacement character and a no-break space", "a&#xFFFC;b&nbsp;c",
         QStringLiteral("a\uFFFCb\u00A0c"), 1},
        {"a bullet's space only", "- a&nbsp;b", QStringLiteral("\u2022 a\u00A0b"), 1},
        // Only a list item's bullet is followed by a space that copies as a space.
        {"a line that starts with a bullet and a no-break space of its own", "&#8226;&nbsp;x",
         QStringLiteral("\u2022\u00A0x"), 1},
        {"a line that starts with the characters of a bullet and a no-break space", QStringLiteral("\u2022\u00A0x"),
         QStringLiteral("\u2022\u00A0x"), 1},
        {"a list item that starts with a bullet and a no-break space of its own", "- &#8226;&nbsp;x",
         QStringLiteral("\u2022 \u2022\u00A0x"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        const RenderedSolution solution = LeetCodeSolutionRenderer::rendered(c.markdown, 12.5);
        LeetCodeSolutionRenderer::fillDocument(document, solution, QFont("DejaVu Sans Mono"));
        EXPECT_EQ(document.blockCount(), c.paragraphs);
        EXPECT_EQ(firstDifference(LeetCodeSolutionRenderer::plainText(document, 0, document.characterCount() - 1),
                                  c.copied),
                  -1);
        // The same line copied before it is filled in.
        ASSERT_EQ(solution.blocks.size(), 1);
        // A block copied straight from the rendered solution has to match the copy from the
        // document, so the result does not depend on how far the filling has come.
        EXPECT_EQ(firstDifference(LeetCodeSolutionRenderer::asCopied(solution.blocks[0]), c.copied), -1);
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
            // The bound holds here without the exception for oversized characters, since these
            // cases contain none.
            EXPECT_LE(block.length() - 1, longLinePieceLength);
        }
    }
}
