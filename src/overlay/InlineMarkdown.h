#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace scryline {

// One run of text with the inline styles that apply to it.
struct InlineSpan {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;

    bool operator==(const InlineSpan &) const = default;
};

// Inline Markdown of one line: backslash escapes, code spans, emphasis and strong
// emphasis (`*` and `_`, with the usual flanking rules), links shown as their text
// alone, images as their alt text, autolinks as their address, and character
// references. Nothing else is interpreted: block syntax, raw HTML and unmatched
// markers stay literal text, and white space is kept exactly as written. Never
// fails; adjacent spans of one style are merged.
namespace InlineMarkdown {
QList<InlineSpan> parse(QStringView line);
// The text of the spans, without styles.
QString plainText(const QList<InlineSpan> &spans);
} // namespace InlineMarkdown

} // namespace scryline
