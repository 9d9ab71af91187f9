#include "service/MarkdownRenderer.h"

#include <gtest/gtest.h>

// Readable failure output for strings.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace scryline;

namespace {

struct RenderCase {
    const char *name;
    QString markdown;
    QString html;
};

} // namespace

TEST(MarkdownRenderer, RendersEachConstructExactly)
{
    const RenderCase cases[] = {
        {"empty input is one break", QString(), QStringLiteral("<br>")},
        {"heading levels", QStringLiteral("# a\n## b\n### c"), QStringLiteral("<h1>a</h1><h2>b</h2><h3>c</h3>")},
        {"four hashes are a paragraph", QStringLiteral("#### a"), QStringLiteral("<p>#### a</p>")},
        {"hash without space is a paragraph", QStringLiteral("#a"), QStringLiteral("<p>#a</p>")},
        {"heading text gets bold spans", QStringLiteral("## **x** y"), QStringLiteral("<h2><strong>x</strong> y</h2>")},
        {"two bullets share one list", QStringLiteral("- a\n- b"), QStringLiteral("<ul><li>a</li><li>b</li></ul>")},
        {"dash and star continue one list", QStringLiteral("- a\n* b"), QStringLiteral("<ul><li>a</li><li>b</li></ul>")},
        {"numbers are dropped", QStringLiteral("1. a\n22. b"), QStringLiteral("<ol><li>a</li><li>b</li></ol>")},
        {"no space after the full stop", QStringLiteral("1.a"), QStringLiteral("<p>1.a</p>")},
        {"digits of another script number an item", QStringLiteral("\u0663. a"), QStringLiteral("<ol><li>a</li></ol>")},
        {"a digit-like symbol does not", QStringLiteral("\u00B2. a"), QStringLiteral("<p>\u00B2. a</p>")},
        {"blank line splits a list", QStringLiteral("- a\n\n- b"),
         QStringLiteral("<ul><li>a</li></ul><br><ul><li>b</li></ul>")},
        {"bulleted then numbered", QStringLiteral("- a\n1. b"), QStringLiteral("<ul><li>a</li></ul><ol><li>b</li></ol>")},
        {"numbered then bulleted", QStringLiteral("1. a\n- b"), QStringLiteral("<ol><li>a</li></ol><ul><li>b</li></ul>")},
        {"paragraph closes a list", QStringLiteral("- a\nb"), QStringLiteral("<ul><li>a</li></ul><p>b</p>")},
        {"heading closes a list", QStringLiteral("- a\n# b"), QStringLiteral("<ul><li>a</li></ul><h1>b</h1>")},
        {"list test comes before headings", QStringLiteral("- # a"), QStringLiteral("<ul><li># a</li></ul>")},
        {"indented marker is not a marker", QStringLiteral("  - a\n  # b"), QStringLiteral("<p>  - a</p><p>  # b</p>")},
        {"list item text is escaped", QStringLiteral("* <b>"), QStringLiteral("<ul><li>&lt;b&gt;</li></ul>")},
        {"fence with a language", QStringLiteral("```python\nif a < b {\n```"),
         QStringLiteral("<pre><code>if a &lt; b {</code></pre>")},
        {"code keeps indentation, blanks and asterisks", QStringLiteral("```\n  x\n\n  **y** 'z'\n```"),
         QStringLiteral("<pre><code>  x\n\n  **y** &#39;z&#39;</code></pre>")},
        {"unclosed fence after a list", QStringLiteral("- a\n```\nx\n"),
         QStringLiteral("<ul><li>a</li></ul><pre><code>x\n</code></pre>")},
        {"lone fence", QStringLiteral("```"), QStringLiteral("<pre><code></code></pre>")},
        {"fence straight after a list item", QStringLiteral("- a\n```\ncode\n```\ntext"),
         QStringLiteral("<ul><li>a</li></ul><pre><code>code</code></pre><p>text</p>")},
        {"list after a code block opens anew", QStringLiteral("```\nc\n```\n- a"),
         QStringLiteral("<pre><code>c</code></pre><ul><li>a</li></ul>")},
        {"bold pair", QStringLiteral("**w**"), QStringLiteral("<p><strong>w</strong></p>")},
        {"two bold pairs", QStringLiteral("a **b** c **d**"),
         QStringLiteral("<p>a <strong>b</strong> c <strong>d</strong></p>")},
        {"adjacent markers make an empty span", QStringLiteral("****"), QStringLiteral("<p><strong></strong></p>")},
        {"one marker stays literal", QStringLiteral("**w"), QStringLiteral("<p>**w</p>")},
        {"three markers stay literal", QStringLiteral("**a** b**"), QStringLiteral("<p>**a** b**</p>")},
        {"other inline syntax passes through", QStringLiteral("*i* _u_ `c` [l](x)"),
         QStringLiteral("<p>*i* _u_ `c` [l](x)</p>")},
        {"special characters", QStringLiteral("a & \"b\" <c> 'd'"),
         QStringLiteral("<p>a &amp; &quot;b&quot; &lt;c&gt; &#39;d&#39;</p>")},
        {"existing entity is escaped again", QStringLiteral("&lt;"), QStringLiteral("<p>&amp;lt;</p>")},
        {"bold text is escaped", QStringLiteral("**<i>**"), QStringLiteral("<p><strong>&lt;i&gt;</strong></p>")},
        {"lines are never merged", QStringLiteral("a\nb"), QStringLiteral("<p>a</p><p>b</p>")},
        {"carriage return alone breaks lines", QStringLiteral("a\rb\r\rc"),
         QStringLiteral("<p>a</p><p>b</p><br><p>c</p>")},
        {"CRLF is one break", QStringLiteral("a\r\nb\n\r\nc"), QStringLiteral("<p>a</p><p>b</p><br><p>c</p>")},
        {"trailing line feed gives a final break", QStringLiteral("a\n"), QStringLiteral("<p>a</p><br>")},
        {"spaces-only line is a paragraph", QStringLiteral("   "), QStringLiteral("<p>   </p>")},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownRenderer::renderMarkdown(c.markdown), c.html);
    }
}
