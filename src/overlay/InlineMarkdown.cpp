/*
 * Turns a line of inline Markdown into styled spans in two stages. Parser walks the line once,
 * guided by the closing positions that Closers found beforehand, and emits a flat list of Items:
 * finished text, or runs of `*` and `_` whose role is still open. spansOf() then lets
 * processEmphasis() pair those runs and set style flags on the items between them, and merges
 * neighbours of equal style. Link text goes through both stages in a nested Parser before it joins
 * the outer list, so its markers cannot pair with those outside.
 */
#include "overlay/InlineMarkdown.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace scryline::InlineMarkdown {

namespace {

// Bits of Item::flags. They are combined with OR, so styles found inside a link add to those of
// the emphasis around it.
constexpr unsigned strongFlag = 1;
constexpr unsigned emphasisFlag = 2;
constexpr unsigned codeFlag = 4;

// Either finished text or a run of one delimiter character. Matching lowers `count`, while
// `originalCount` stays fixed because the multiple-of-three test in processEmphasis() needs the
// length as written.
struct Item {
    QString text;           // literal text (a delimiter's characters are rebuilt from `count`)
    unsigned flags = 0;     // styles already known (code spans, link contents)
    bool isDelimiter = false;
    QChar delimiter;
    int count = 0;          // delimiter characters not yet used by a match
    int originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
};

// The characters a backslash can escape. Before anything else, such as a letter, the backslash
// stays in the text.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

// Wider than the ASCII test: the flanking rules in pushDelimiter() also count Unicode punctuation
// and symbols.
bool isPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

// The end (exclusive) of the backtick run starting at `from`.
qsizetype runEnd(QStringView s, qsizetype from, QChar c)
{
    qsizetype end = from;
    while (end < s.size() && s[end] == c)
        ++end;
    return end;
}

QString codeSpanContent(QStringView raw)
{
    // One space on each side is padding, unless the span is nothing but spaces.
    const bool allSpaces = std::all_of(raw.begin(), raw.end(), [](QChar c) { return c == QLatin1Char(' '); });
    if (raw.size() >= 2 && raw.front() == QLatin1Char(' ') && raw.back() == QLatin1Char(' ') && !allSpaces)
        return raw.mid(1, raw.size() - 2).toString();
    return raw.toString();
}

// Returns the decoded text and the position after the semicolon. With no result the caller keeps
// the `&` as a literal character and goes on right behind it.
std::optional<std::pair<QString, qsizetype>> characterReference(QStringView s, qsizetype at)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
    };
    // A failed search gives -1, which makes `semicolon` equal to `at` and is caught by the next
    // test. For `&amp;` at 0 the index is 3, so `semicolon` is 4 and the body is the three
    // characters from 1.
    const qsizetype semicolon = s.mid(at + 1, 33).indexOf(QLatin1Char(';')) + at + 1;
    if (semicolon <= at)
        return std::nullopt;
    const QStringView body = s.mid(at + 1, semicolon - at - 1);
    if (body.startsWith(QLatin1Char('#'))) {
        const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
        const QStringView digits = body.mid(hex ? 2 : 1);
        // The digit limits keep the value well inside a uint: at most 0xFFFFFF in hexadecimal and
        // 9999999 in decimal.
        if (digits.isEmpty() || digits.size() > (hex ? 6 : 7))
            return std::nullopt;
        bool ok = false;
        uint code = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok || (!hex && !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); })))
            return std::nullopt;
        // Zero, surrogates and values past the Unicode range are not characters that can be shown,
        // so they become the replacement character instead of leaving the reference literal.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        const char32_t ucs4 = code;
        return std::pair{QString::fromUcs4(&ucs4, 1), semicolon + 1};
    }
    const auto found = named.constFind(body.toString());
    if (found == named.constEnd())
        return std::nullopt;
    return std::pair{*found, semicolon + 1};
}

// `<scheme:rest>` or `<user@host>`: the address inside, and the end of the autolink.
std::optional<std::pair<QString, qsizetype>> autolink(QStringView s, qsizetype at)
{
    // Scanning stops at the first character an autolink cannot hold, so a line of
    // many "<" costs no more than one pass.
    qsizetype close = at + 1;
    while (close < s.size() && s[close] != QLatin1Char('>')) {
        const QChar c = s[close];
        if (c.isSpace() || c == QLatin1Char('<') || c.unicode() < 0x20)
            return std::nullopt;
        ++close;
    }
    if (close >= s.size())
        return std::nullopt;
    const QStringView inside = s.mid(at + 1, close - at - 1);
    const qsizetype colon = inside.indexOf(QLatin1Char(':'));
    // A scheme has 2 to 32 characters and starts with an ASCII letter, so `<a:b>` is not an
    // autolink: its colon is at 1.
    if (colon >= 2 && colon <= 32 && inside[0].isLetter() && inside[0].unicode() < 0x80) {
        const QStringView scheme = inside.left(colon);
        const bool schemeOk = std::all_of(scheme.begin(), scheme.end(), [](QChar c) {
            return c.unicode() < 0x80
                && (c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('.') || c == QLatin1Char('-'));
        });
        if (schemeOk)
            return std::pair{inside.toString(), close + 1};
    }
    const qsizetype atSign = inside.indexOf(QLatin1Char('@'));
    if (atSign > 0 && atSign < inside.size() - 1 && inside.count(QLatin1Char('@')) == 1
        && !inside.contains(QLatin1Char('\\')) && inside.mid(atSign + 1).contains(QLatin1Char('.')))
        return std::pair{inside.toString(), close + 1};
    return std::nullopt;
}

// Where each code span and each bracket of a line closes, found in one pass so
// that unmatched markers cost nothing extra however many there are.
struct Closers {
    // For the first backtick of a run: where the next run of the same length
    // starts, or -1.
    std::vector<qsizetype> backtick;
    // For a "[": the "]" that closes it, or -1. Escaped brackets and brackets in
    // code spans do not count.
    std::vector<qsizetype> bracket;

    explicit Closers(QStringView s) : backtick(s.size(), -1), bracket(s.size(), -1)
    {
        std::vector<std::pair<qsizetype, qsizetype>> runs; // start, length
        for (qsizetype k = 0; k < s.size();) {
            if (s[k] != QLatin1Char('`')) {
                ++k;
                continue;
            }
            const qsizetype end = runEnd(s, k, QLatin1Char('`'));
            runs.emplace_back(k, end - k);
            k = end;
        }
        QHash<qsizetype, qsizetype> nextOfLength;
        // Going backwards, the table holds the nearest later run of each length. For runs of
        // lengths 1, 2 and 1 at positions 0, 2 and 5, the run at 0 gets 5 and the other two keep
        // -1.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            backtick[run->first] = nextOfLength.value(run->second, -1);
            nextOfLength.insert(run->second, run->first);
        }

        std::vector<qsizetype> open;
        for (qsizetype k = 0; k < s.size();) {
            const QChar c = s[k];
            // Escapes and code spans are skipped here in the same way as in Parser::run(); if the
            // two differed, a bracket could be paired with one that the parser treats as plain
            // text. When the first backtick of a run is escaped, the rest starts at a position
            // whose entry is still -1, so both passes read it as literal.
            if (c == QLatin1Char('\\') && k + 1 < s.size() && isAsciiPunctuation(s[k + 1])) {
                k += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                const qsizetype end = runEnd(s, k, c);
                const qsizetype close = backtick[k];
                // The closing run is as long as the opening one, so adding `end - k` steps past
                // it.
                k = close < 0 ? end : close + (end - k);
                continue;
            }
            if (c == QLatin1Char('['))
                open.push_back(k);
            else if (c == QLatin1Char(']') && !open.empty()) {
                // A `]` takes the innermost open bracket: in `[a[b]` the `[` at 2 gets 4, and the
                // one at 0 keeps -1.
                bracket[open.back()] = k;
                open.pop_back();
            }
            ++k;
        }
    }
};

// Link targets and titles longer than this are not links: real ones are far
// shorter, and the bound keeps a line of many unclosed targets linear.
constexpr qsizetype maximumTargetLength = 2048;

// Brackets nest at most this deep; deeper ones stay literal text.
constexpr int maximumNesting = 32;

qsizetype skipBlanks(QStringView s, qsizetype k)
{
    while (k < s.size() && (s[k] == QLatin1Char(' ') || s[k] == QLatin1Char('\t')))
        ++k;
    return k;
}

// The end of `(destination "title")` starting at the `(` at `open`, or -1. Only
// its extent matters: the target is dropped.
qsizetype linkTail(QStringView whole, qsizetype open)
{
    // The cut bounds the work of one attempt: the closing `)` must lie within the 2 * 2048 + 8 =
    // 4104 characters that start at `open`, or the link fails.
    const QStringView s = whole.left(std::min(whole.size(), open + 2 * maximumTargetLength + 8));
    qsizetype k = skipBlanks(s, open + 1);
    // The angle form may hold spaces and unbalanced parentheses. It fails on a second `<` or when
    // the `>` is absent.
    if (k < s.size() && s[k] == QLatin1Char('<')) {
        ++k;
        while (k < s.size() && s[k] != QLatin1Char('>')) {
            if (s[k] == QLatin1Char('<'))
                return -1;
            k += (s[k] == QLatin1Char('\\') && k + 1 < s.size()) ? 2 : 1;
        }
        if (k >= s.size())
            return -1;
        ++k;
    } else {
        // A bare destination ends at white space, a control character or the `)` that has no
        // partner inside it. In `(a(b)c)` the count goes to 1 and back to 0, so the last `)` ends
        // it. An empty destination passes too, so `[x]()` is a link showing x.
        int parens = 0;
        while (k < s.size()) {
            const QChar c = s[k];
            if (c == QLatin1Char('\\') && k + 1 < s.size() && isAsciiPunctuation(s[k + 1])) {
                k += 2;
                continue;
            }
            if (c.isSpace() || c.unicode() < 0x20)
                break;
            if (c == QLatin1Char('(')) {
                if (++parens > maximumNesting)
                    return -1;
            } else if (c == QLatin1Char(')')) {
                if (parens == 0)
                    break;
                --parens;
            }
            ++k;
        }
        if (parens != 0)
            return -1;
    }
    const qsizetype afterDestination = k;
    k = skipBlanks(s, k);
    // A title counts only if at least one blank separates it from the destination.
    if (k < s.size() && k > afterDestination
        && (s[k] == QLatin1Char('"') || s[k] == QLatin1Char('\'') || s[k] == QLatin1Char('('))) {
        const QChar closer = s[k] == QLatin1Char('(') ? QLatin1Char(')') : s[k];
        ++k;
        while (k < s.size() && s[k] != closer)
            k += (s[k] == QLatin1Char('\\') && k + 1 < s.size()) ? 2 : 1;
        if (k >= s.size())
            return -1;
        k = skipBlanks(s, k + 1);
    }
    if (k < s.size() && s[k] == QLatin1Char(')'))
        return k + 1;
    return -1;
}

void processEmphasis(std::vector<Item> &items)
{
    // Standard delimiter matching, kept linear: only delimiters before the current
    // closer are on the stack, delimiters inside a match leave it, and a failed
    // search is not repeated below the point where it failed.
    std::vector<size_t> stack;
    // Lower bound of the search per (character, closer can open, length mod 3).
    std::array<size_t, 12> bottom{};
    const auto key = [](const Item &closer) {
        // Twelve slots: two characters, times whether the closer can also open, times three
        // remainders. A `_` run of length 4 that can open uses 6 + 3 + 1 = 10.
        return (closer.delimiter == QLatin1Char('*') ? 0 : 6) + (closer.canOpen ? 3 : 0) + closer.originalCount % 3;
    };
    // Style coverage as difference counts, applied once at the end.
    std::vector<int> strongCover(items.size() + 1, 0);
    std::vector<int> emphasisCover(items.size() + 1, 0);

    for (size_t ci = 0; ci < items.size(); ++ci) {
        Item &closer = items[ci];
        if (!closer.isDelimiter)
            continue;
        while (closer.canClose && closer.count > 0) {
            const size_t floor = bottom[key(closer)];
            std::optional<size_t> found;
            // Searches from the top of the stack, so the nearest fitting opener wins; `floor` is
            // an index into the stack, not into `items`.
            for (size_t s = stack.size(); s > floor; --s) {
                const Item &opener = items[stack[s - 1]];
                if (opener.delimiter != closer.delimiter)
                    continue;
                // The multiple-of-three rule, which applies when either run could both open and
                // close. In `*foo**bar*` the lengths 1 and 2 add up to 3, so the `**` neither
                // closes the first `*` nor is closed by the last one; the outer pair matches and
                // the `**` remains as text.
                const bool oddMatch = (opener.canClose || closer.canOpen)
                    && (opener.originalCount + closer.originalCount) % 3 == 0
                    && !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0);
                if (oddMatch)
                    continue;
                found = s - 1;
                break;
            }
            if (!found) {
                // Everything now on the stack has been turned down for this kind of closer, so its
                // next search stops above these entries. The run itself may still become an opener
                // below.
                bottom[key(closer)] = stack.size();
                break;
            }
            const size_t oi = stack[*found];
            Item &opener = items[oi];
            // Two characters from each side make strong, one makes emphasis. `***a***` goes round
            // the loop twice, using 2 and then 1, so the text gets both styles.
            const int use = (opener.count >= 2 && closer.count >= 2) ? 2 : 1;
            std::vector<int> &cover = use == 2 ? strongCover : emphasisCover;
            // The cover runs from the item after the opener up to, but not including, the closer.
            // For a pair at 0 and 2 this adds 1 at index 1 and takes it away at 2, so only item 1
            // is styled.
            cover[oi + 1] += 1;
            cover[ci] -= 1;
            opener.count -= use;
            closer.count -= use;
            // Delimiters between the pair can no longer open anything.
            stack.resize(opener.count > 0 ? *found + 1 : *found);
            // The stack has just shrunk. A bound left above its new size would hide openers pushed
            // later from the search.
            for (size_t &b : bottom)
                b = std::min(b, stack.size());
        }
        // What is left of a run after closing can still open, and it is pushed only now so that it
        // never matches itself.
        if (closer.canOpen && closer.count > 0)
            stack.push_back(ci);
    }

    int strong = 0;
    int emphasis = 0;
    // Running sums turn the difference counts into nesting depth at each item, so overlapping
    // pairs cost one pass however long they are.
    for (size_t i = 0; i < items.size(); ++i) {
        strong += strongCover[i];
        emphasis += emphasisCover[i];
        if (strong > 0)
            items[i].flags |= strongFlag;
        if (emphasis > 0)
            items[i].flags |= emphasisFlag;
    }
}

// Changes `items`, since matching uses up counts and sets flags. Used-up delimiters give empty
// text and vanish; unmatched ones come back as literal characters and merge with their neighbours,
// so `a_b` ends as one plain span.
QList<InlineSpan> spansOf(std::vector<Item> &items)
{
    processEmphasis(items);
    QList<InlineSpan> spans;
    for (const Item &item : items) {
        const QString text = item.isDelimiter ? QString(item.count, item.delimiter) : item.text;
        if (text.isEmpty())
            continue;
        InlineSpan span{text, (item.flags & strongFlag) != 0, (item.flags & emphasisFlag) != 0,
                        (item.flags & codeFlag) != 0};
        if (!spans.isEmpty() && spans.back().strong == span.strong && spans.back().emphasis == span.emphasis
            && spans.back().code == span.code)
            spans.back().text += span.text;
        else
            spans.append(std::move(span));
    }
    return spans;
}

// Scans one view of text, which must outlive the parser. Positions in m_closers are relative to
// that view, which is why link text gets a parser with its own Closers.
class Parser {
public:
    Parser(QStringView line, int depth) : m_s(line), m_closers(line), m_depth(depth) {}

    // Meant for a single call, because the item list is moved out at the end. Escapes are tested
    // first, so an escaped marker goes into the buffer and never reaches the branches that
    // interpret it.
    std::vector<Item> run()
    {
        const QStringView s = m_s;
        qsizetype i = 0;
        while (i < s.size()) {
            const QChar c = s[i];
            if (c == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) {
                m_buffer += s[i + 1];
                i += 2;
            } else if (c == QLatin1Char('`')) {
                const qsizetype end = runEnd(s, i, c);
                const qsizetype close = m_closers.backtick[i];
                if (close < 0) {
                    m_buffer += s.mid(i, end - i);
                    i = end;
                } else {
                    pushText(codeSpanContent(s.mid(end, close - end)), codeFlag);
                    i = close + (end - i);
                }
            } else if (c == QLatin1Char('!') && i + 1 < s.size() && s[i + 1] == QLatin1Char('[')
                       && link(i + 1, true, i)) {
                continue;
            } else if (c == QLatin1Char('[') && link(i, false, i)) {
                continue;
            } else if (c == QLatin1Char('<')) {
                if (const auto found = autolink(s, i)) {
                    pushText(found->first, 0);
                    i = found->second;
                } else {
                    m_buffer += c;
                    ++i;
                }
            } else if (c == QLatin1Char('&')) {
                if (const auto found = characterReference(s, i)) {
                    m_buffer += found->first;
                    i = found->second;
                } else {
                    m_buffer += c;
                    ++i;
                }
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
                const qsizetype end = runEnd(s, i, c);
                pushDelimiter(c, i, end);
                i = end;
            } else {
                m_buffer += c;
                ++i;
            }
        }
        flush();
        return std::move(m_items);
    }

private:
    // Literal characters collect in m_buffer and must become an item before anything else is
    // appended, or the text would come out of order.
    void flush()
    {
        if (!m_buffer.isEmpty()) {
            m_items.push_back(Item{.text = m_buffer});
            m_buffer.clear();
        }
    }

    void pushText(const QString &text, unsigned flags)
    {
        flush();
        m_items.push_back(Item{.text = text, .flags = flags});
    }

    void pushDelimiter(QChar c, qsizetype start, qsizetype end)
    {
        // The ends of the view count as spaces, which holds for the edges of link text as well.
        const QChar before = start > 0 ? m_s[start - 1] : QLatin1Char(' ');
        const QChar after = end < m_s.size() ? m_s[end] : QLatin1Char(' ');
        // A run is left-flanking when it leans on the text after it and right-flanking when it
        // leans on the text before it. In `a * b` it is neither, so the star can neither open nor
        // close and stays literal.
        const bool leftFlanking =
            !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
        const bool rightFlanking =
            !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
        Item item{.isDelimiter = true, .delimiter = c};
        item.count = item.originalCount = int(end - start);
        if (c == QLatin1Char('*')) {
            item.canOpen = leftFlanking;
            item.canClose = rightFlanking;
        } else {
            // Underscores inside a word are not emphasis (snake_case stays as written).
            item.canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            item.canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        flush();
        m_items.push_back(item);
    }

    // A link or image whose `[` is at `open`; `start` is where its syntax begins.
    // On success the text is pushed and the position moves past it.
    bool link(qsizetype open, bool image, qsizetype &position)
    {
        const qsizetype close = m_closers.bracket[open];
        // The `(` must follow the `]` directly. Refusing at the depth limit also bounds the
        // recursion below, since each level scans its part of the line again.
        if (m_depth >= maximumNesting || close < 0 || close + 1 >= m_s.size() || m_s[close + 1] != QLatin1Char('('))
            return false;
        const qsizetype end = linkTail(m_s, close + 1);
        if (end < 0)
            return false;
        // Emphasis inside the brackets is settled here, so leftover markers join the outer list as
        // plain text. A link within the link text is reduced to its text in the same way.
        std::vector<Item> innerItems = Parser(m_s.mid(open + 1, close - open - 1), m_depth + 1).run();
        const QList<InlineSpan> inner = spansOf(innerItems);
        if (image) {
            // Alt text loses its own styles, though emphasis around the image still applies to it.
            pushText(plainText(inner), 0);
        } else {
            flush();
            for (const InlineSpan &span : inner) {
                // Inner styles become the starting flags of the new items, to which outer emphasis
                // is added later: `*[**a**](b)*` shows a as both strong and emphasised.
                const unsigned flags = (span.strong ? strongFlag : 0u) | (span.emphasis ? emphasisFlag : 0u)
                    | (span.code ? codeFlag : 0u);
                m_items.push_back(Item{.text = span.text, .flags = flags});
            }
        }
        position = end;
        return true;
    }

    QStringView m_s;
    Closers m_closers;
    int m_depth;
    QString m_buffer;
    std::vector<Item> m_items;
};

} // namespace

// An empty line gives an empty list, not a span with empty text.
QList<InlineSpan> parse(QStringView line)
{
    std::vector<Item> items = Parser(line, 0).run();
    return spansOf(items);
}

QString plainText(const QList<InlineSpan> &spans)
{
    QString text;
    for (const InlineSpan &span : spans)
        text += span.text;
    return text;
}

} // namespace scryline::InlineMarkdown
