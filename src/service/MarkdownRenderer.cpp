/*
 * Converts Markdown text to HTML in a single pass over its lines. Two pieces of state carry from
 * line to line: whether a code fence is open, and which list element is open. Fenced lines are
 * collected and escaped as one block, while other text goes through the inline step, which splits
 * on bold markers and escapes each piece. Escaping is applied to the pieces before the tags are
 * put around them, so the generated tags stay intact.
 */
#include "service/MarkdownRenderer.h"

#include <QRegularExpression>
#include <QStringList>

namespace scryline::MarkdownRenderer {

QString escapeHTML(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return escaped;
}

QString renderInline(const QString &text)
{
    const QStringList parts = text.split(QLatin1String("**"));
    // n markers give n + 1 parts, so an odd count means that every marker has a partner: "a **b**
    // c" gives 3 parts, while "a ** b" gives 2 and is only escaped.
    if (parts.size() < 3 || parts.size() % 2 == 0)
        return escapeHTML(text);
    QString html;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Odd indexes lie between an opening and a closing marker: in "a **b** c", index 1 is "b".
        if (i % 2 == 1)
            html += QLatin1String("<strong>") + escapeHTML(parts[i]) + QLatin1String("</strong>");
        else
            html += escapeHTML(parts[i]);
    }
    return html;
}

QString renderMarkdown(const QString &markdown)
{
    // A numbered item may use the decimal digits of any script, not only 0 to 9.
    static const QRegularExpression orderedItem(QStringLiteral("^\\d+\\. "),
                                                QRegularExpression::UseUnicodePropertiesOption);

    QString text = markdown;
    // CRLF goes first; replacing lone CRs first would turn each CRLF into two line breaks and add
    // a "<br>".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Empty parts are kept, so empty input is one empty line and yields "<br>", as does a final
    // newline.
    const QStringList lines = text.split(QLatin1Char('\n'));

    QStringList output;
    QStringList codeLines;
    bool inCode = false;
    QString openListTag; // empty: no list open

    // Closes the open list's element; the callers decide what the open tag becomes.
    const auto closeList = [&] {
        if (!openListTag.isEmpty())
            output << QLatin1String("</") + openListTag + QLatin1Char('>');
    };
    const auto emitCodeBlock = [&] {
        output << QLatin1String("<pre><code>") + escapeHTML(codeLines.join(QLatin1Char('\n')))
                + QLatin1String("</code></pre>");
        codeLines.clear();
    };

    for (const QString &line : lines) {
        // Anything after the backticks is dropped, on opening and closing fences alike.
        if (line.startsWith(QLatin1String("```"))) {
            if (inCode) {
                emitCodeBlock();
            } else {
                // The list must end here, because fenced lines skip the list handling below.
                closeList();
                openListTag.clear();
            }
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            codeLines << line;
            continue;
        }

        // Prefix tests look at the line as it is: an indented marker is not a marker.
        QString listTag;
        QString itemText;
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            listTag = QStringLiteral("ul");
            itemText = line.mid(2);
        } else if (const QRegularExpressionMatch match = orderedItem.match(line); match.hasMatch()) {
            listTag = QStringLiteral("ol");
            // The typed number is discarded: "12. x" matches 4 characters and leaves "x".
            itemText = line.mid(match.capturedLength());
        }

        // Any change of tag, including to none, ends the open list. A blank line between two
        // numbered items therefore starts a second "ol".
        if (listTag != openListTag) {
            closeList();
            openListTag = listTag;
            if (!openListTag.isEmpty())
                output << QLatin1Char('<') + openListTag + QLatin1Char('>');
        }

        if (!listTag.isEmpty())
            output << QLatin1String("<li>") + renderInline(itemText) + QLatin1String("</li>");
        else if (line.startsWith(QLatin1String("### ")))
            output << QLatin1String("<h3>") + renderInline(line.mid(4)) + QLatin1String("</h3>");
        else if (line.startsWith(QLatin1String("## ")))
            output << QLatin1String("<h2>") + renderInline(line.mid(3)) + QLatin1String("</h2>");
        else if (line.startsWith(QLatin1String("# ")))
            output << QLatin1String("<h1>") + renderInline(line.mid(2)) + QLatin1String("</h1>");
        else if (line.isEmpty())
            output << QStringLiteral("<br>");
        else
            output << QLatin1String("<p>") + renderInline(line) + QLatin1String("</p>");
    }

    closeList();
    // A fence left open at the end of the text still yields its collected lines.
    if (inCode)
        emitCodeBlock();
    return output.join(QString());
}

} // namespace scryline::MarkdownRenderer
