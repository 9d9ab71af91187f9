#pragma once

#include <QString>

namespace scryline {

// Turns a LeetCode answer's Markdown into the small HTML subset a saved note uses:
// fenced code blocks, three heading levels, bulleted and numbered lists, bold spans,
// paragraphs and blank-line breaks. Line-based, never nested, never fails; every
// other character of the answer is escaped, so the answer cannot inject markup.
namespace MarkdownRenderer {

// The note body as one string. Each non-empty line that is neither a list item nor
// a heading is its own paragraph; each empty line is one "<br>".
QString renderMarkdown(const QString &markdown);

// One line's text: escaped, with "**" pairs as <strong> spans. An unpaired marker
// anywhere leaves every asterisk as literal text.
QString renderInline(const QString &text);

// & < > " ' as entities (the ampersand first, so no entity is escaped twice).
QString escapeHTML(const QString &text);

} // namespace MarkdownRenderer
} // namespace scryline
