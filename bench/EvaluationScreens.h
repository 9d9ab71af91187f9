#pragma once

// The evaluation set of the screen reading benchmark: ten kinds of screen a user
// reads (article, chat, code editor, form, spreadsheet, exam, terminal, slides,
// settings, mail), each drawn with QPainter in a light and a dark theme at any
// pixel scale. Every string drawn is recorded as it is drawn, so the truth is the
// text on the screen; each string is placed so that it fits its box whole (checked
// by eye on the saved images: `--save DIR` writes them with their truths).
//
// The screens hold the kinds of text that are hard to read: light text on coloured
// fills (buttons, avatar initials, badges, selected rows, chips, coloured title and
// status bars), line numbers in an editor gutter, list rows that start with an
// icon, the first word of a top bar at the very edge of the screen, short headers,
// syntax-coloured code, small grey secondary text.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QString>
#include <QStringList>

#include "support/ScreenTextFixtures.h"

#include <functional>
#include <optional>
#include <vector>

namespace scryline::bench {

struct Theme {
    bool dark;
    QColor background, panel, text, muted, border, accent, onAccent, selection, onSelection;
    QColor keyword, string, comment, number, gutter;
};

inline Theme lightTheme()
{
    return Theme{false,          QColor(0xffffff), QColor(0xf3f4f6), QColor(0x1f2328), QColor(0x6e7781),
                 QColor(0xd0d7de), QColor(0x1f6feb), QColor(0xffffff), QColor(0x0969da), QColor(0xffffff),
                 QColor(0xcf222e), QColor(0x0a3069), QColor(0x6e7781), QColor(0x0550ae), QColor(0x8c959f)};
}

inline Theme darkTheme()
{
    return Theme{true,           QColor(0x1e1e1e), QColor(0x252526), QColor(0xd4d4d4), QColor(0x8b949e),
                 QColor(0x3c3c3c), QColor(0x0e639c), QColor(0xffffff), QColor(0x094771), QColor(0xffffff),
                 QColor(0x569cd6), QColor(0xce9178), QColor(0x6a9955), QColor(0xb5cea8), QColor(0x858585)};
}

// Draws in points (a 1280 × 800 screen) onto an image of `scale` pixels per point and
// keeps every string drawn, in drawing order.
class Canvas {
public:
    static constexpr int width = 1280;
    static constexpr int height = 800;

    Canvas(double scale, const Theme &theme)
        : m_image(int(width * scale), int(height * scale), QImage::Format_RGB32), m_theme(theme)
    {
        m_image.fill(theme.background);
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::TextAntialiasing);
        m_painter.scale(scale, scale);
    }

    const Theme &theme() const { return m_theme; }
    QPainter &painter() { return m_painter; }

    static QFont font(double points, bool bold = false, bool mono = false)
    {
        QFont font(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
        font.setPixelSize(qRound(points * 96 / 72)); // a display's 96 pixels per inch
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setBold(bold);
        return font;
    }

    void fill(const QRectF &area, const QColor &color, double radius = 0)
    {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(color);
        if (radius > 0)
            m_painter.drawRoundedRect(area, radius, radius);
        else
            m_painter.drawRect(area);
    }

    void circle(const QPointF &centre, double radius, const QColor &color)
    {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(color);
        m_painter.drawEllipse(centre, radius, radius);
    }

    void frame(const QRectF &area, const QColor &color)
    {
        m_painter.setPen(QPen(color, 1));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(area);
    }

    // A string with its left baseline at (x, y); returns the x after it.
    double text(double x, double y, const QString &text, const QFont &font, const QColor &color)
    {
        m_painter.setFont(font);
        m_painter.setPen(color);
        m_painter.drawText(QPointF(x, y), text);
        m_truth.append(text);
        return x + QFontMetricsF(font).horizontalAdvance(text);
    }

    // A string centred in `area`.
    void centred(const QRectF &area, const QString &text, const QFont &font, const QColor &color)
    {
        m_painter.setFont(font);
        m_painter.setPen(color);
        m_painter.drawText(area, Qt::AlignCenter, text);
        m_truth.append(text);
    }

    // A pill of `fill` with `label` in it, its left at x and its middle at y.
    double chip(double x, double y, const QString &label, const QFont &font, const QColor &fill, const QColor &ink)
    {
        const double w = QFontMetricsF(font).horizontalAdvance(label) + 20;
        const double h = QFontMetricsF(font).height() + 8;
        this->fill(QRectF(x, y - h / 2, w, h), fill, h / 2);
        centred(QRectF(x, y - h / 2, w, h), label, font, ink);
        return x + w;
    }

    // A small square icon (no text) before a list row.
    void icon(double x, double y, const QColor &color)
    {
        fill(QRectF(x, y - 11, 14, 12), color, 2);
    }

    QImage finish()
    {
        m_painter.end();
        return m_image;
    }
    QString truth() const { return m_truth.join(QLatin1Char('\n')); }

private:
    QImage m_image;
    Theme m_theme;
    QPainter m_painter;
    QStringList m_truth;
};

// The words of `words` from `next` on that fit one line of `width` set in `metrics`, at
// least one; `next` moves past them.
inline QString nextLine(const QStringList &words, int &next, const QFontMetricsF &metrics, double width)
{
    QString line = words.at(next++);
    while (next < words.size() && metrics.horizontalAdvance(line + QLatin1Char(' ') + words.at(next)) <= width)
        line += QLatin1Char(' ') + words.at(next++);
    return line;
}

// `words` set in two columns of 11-point lines 19 points apart, each line up to
// `columnWidth`, the left column at `left` and the right one `columnStep` further, from
// the baseline `top` down to `bottom`.
inline void proseColumns(Canvas &c, const QStringList &words, double left, double columnWidth, double columnStep,
                         double top, double bottom)
{
    const QFont body = Canvas::font(11);
    const QFontMetricsF metrics(body);
    int next = 0;
    for (const double x : {left, left + columnStep}) {
        for (double y = top; y < bottom && next < words.size(); y += 19)
            c.text(x, y, nextLine(words, next, metrics, columnWidth), body, c.theme().text);
    }
}

// A desktop top bar across the screen; its first word starts at the screen's edge.
inline void topBar(Canvas &c, const QString &first, const QString &clock)
{
    c.fill(QRectF(0, 0, Canvas::width, 26), QColor(0x101010));
    c.text(1, 18, first, Canvas::font(10.5, true), QColor(0xf0f0f0));
    c.text(590, 18, clock, Canvas::font(10.5, true), QColor(0xf0f0f0));
    c.text(1140, 18, QStringLiteral("EN 87%"), Canvas::font(10), QColor(0xf0f0f0));
}

inline void article(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Activities"), QStringLiteral("Tue 14 09"));
    c.fill(QRectF(0, 26, Canvas::width, 48), t.panel);
    double x = 24;
    for (const QString &item : {QStringLiteral("News"), QStringLiteral("Science"), QStringLiteral("Opinion"),
                                QStringLiteral("Travel"), QStringLiteral("Archive")})
        x = c.text(x, 56, item, Canvas::font(11), t.text) + 28;
    c.chip(1130, 50, QStringLiteral("Subscribe"), Canvas::font(10, true), t.accent, t.onAccent);
    c.text(120, 130, QStringLiteral("Rivers that run backwards twice a day"), Canvas::font(24, true), t.text);
    c.text(120, 160, QStringLiteral("By Mara Lindqvist, 6 min read, updated 2 hours ago"), Canvas::font(9.5), t.muted);
    const QStringList paragraph{
        QStringLiteral("Twice a day the tide pushes salt water far up the estuary, and for a few hours"),
        QStringLiteral("the current flows inland. Fishermen time their nets by it; the old mill at"),
        QStringLiteral("Harwick once ground grain on both the ebb and the flood, turning its wheel"),
        QStringLiteral("one way in the morning and the other way at night. Engineers measured a"),
        QStringLiteral("reversal of 1.8 metres per second in March 2019, the strongest on record."),
        QStringLiteral("The effect reaches 42 kilometres upstream before the river wins again.")};
    double y = 210;
    for (const QString &line : paragraph) {
        c.text(120, y, line, Canvas::font(12.5), t.text);
        y += 28;
    }
    c.fill(QRectF(880, 190, 300, 220), t.panel, 8);
    c.text(900, 222, QStringLiteral("Most read"), Canvas::font(12, true), t.text);
    y = 256;
    int rank = 1;
    for (const QString &item : {QStringLiteral("The quiet comeback of trams"), QStringLiteral("Why bread rises"),
                                QStringLiteral("A map of every lighthouse"), QStringLiteral("Winter tyres tested")}) {
        c.circle(QPointF(911, y - 5), 10, t.accent);
        c.centred(QRectF(901, y - 15, 20, 20), QString::number(rank++), Canvas::font(9, true), t.onAccent);
        c.text(930, y, item, Canvas::font(10.5), t.text);
        y += 38;
    }
    c.text(120, 400, QStringLiteral("Share"), Canvas::font(10), t.muted);
    c.chip(180, 396, QStringLiteral("Copy link"), Canvas::font(9.5), t.selection, t.onSelection);
    c.chip(290, 396, QStringLiteral("Email"), Canvas::font(9.5), t.selection, t.onSelection);
}

inline void chat(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Files"), QStringLiteral("Wed 08 41"));
    c.fill(QRectF(0, 26, 300, Canvas::height - 26), t.panel);
    const QColor avatars[] = {QColor(0xd9480f), QColor(0x2f9e44), QColor(0x7048e8), QColor(0x1971c2),
                              QColor(0xc2255c)};
    const QStringList names{QStringLiteral("Nora Blake"), QStringLiteral("Design team"),
                            QStringLiteral("Omar Haddad"), QStringLiteral("Build alerts"), QStringLiteral("Lena Ruiz")};
    const QStringList initials{QStringLiteral("NB"), QStringLiteral("DT"), QStringLiteral("OH"), QStringLiteral("BA"),
                               QStringLiteral("LR")};
    const QStringList previews{QStringLiteral("see you at noon"), QStringLiteral("new mockups uploaded"),
                               QStringLiteral("thanks, merged"), QStringLiteral("pipeline 412 failed"),
                               QStringLiteral("call me back")};
    for (int i = 0; i < 5; ++i) {
        const double top = 40 + i * 64;
        if (i == 1)
            c.fill(QRectF(6, top, 288, 58), t.selection, 6);
        const QColor ink = i == 1 ? t.onSelection : t.text;
        c.circle(QPointF(36, top + 29), 20, avatars[i]);
        c.centred(QRectF(16, top + 9, 40, 40), initials[i], Canvas::font(11, true), QColor(Qt::white));
        c.text(68, top + 24, names[i], Canvas::font(11, true), ink);
        c.text(68, top + 44, previews[i], Canvas::font(9.5), i == 1 ? t.onSelection : t.muted);
        if (i == 0 || i == 3) {
            c.circle(QPointF(270, top + 29), 11, QColor(0xe03131));
            c.centred(QRectF(259, top + 18, 22, 22), QString::number(i == 0 ? 3 : 12), Canvas::font(8.5, true),
                      QColor(Qt::white));
        }
    }
    c.fill(QRectF(300, 26, Canvas::width - 300, 52), t.accent);
    c.text(320, 58, QStringLiteral("Design team"), Canvas::font(13, true), t.onAccent);
    c.text(470, 58, QStringLiteral("5 members"), Canvas::font(10), t.onAccent);
    struct Message {
        bool mine;
        QString text;
        QString time;
    };
    const std::vector<Message> messages{
        {false, QStringLiteral("Morning all, the new mockups are in the shared folder"), QStringLiteral("08 02")},
        {false, QStringLiteral("Page 3 has the revised checkout flow"), QStringLiteral("08 03")},
        {true, QStringLiteral("Great, I will review them before lunch"), QStringLiteral("08 15")},
        {false, QStringLiteral("Can we keep the old button colour for now"), QStringLiteral("08 20")},
        {true, QStringLiteral("Yes, ship it and we revisit in sprint 14"), QStringLiteral("08 22")},
    };
    double y = 110;
    for (const Message &message : messages) {
        const QFont font = Canvas::font(11);
        const double w = QFontMetricsF(font).horizontalAdvance(message.text) + 32;
        const double x = message.mine ? Canvas::width - 40 - w : 330;
        c.fill(QRectF(x, y, w, 40), message.mine ? QColor(0x2b8a3e) : t.panel, 14);
        c.text(x + 16, y + 26, message.text, font, message.mine ? QColor(Qt::white) : t.text);
        c.text(message.mine ? x + w - 40 : x + 4, y + 56, message.time, Canvas::font(8.5), t.muted);
        y += 76;
    }
    c.frame(QRectF(330, 720, 800, 44), t.border);
    c.text(346, 748, QStringLiteral("Write a message"), Canvas::font(11), t.muted);
    c.chip(1150, 742, QStringLiteral("Send"), Canvas::font(11, true), t.accent, t.onAccent);
}

inline void codeEditor(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Editor"), QStringLiteral("Thu 16 20"));
    c.fill(QRectF(0, 26, 240, Canvas::height - 50), t.panel);
    c.text(14, 52, QStringLiteral("EXPLORER"), Canvas::font(8.5, true), t.muted);
    const QStringList files{QStringLiteral("main.cpp"), QStringLiteral("parser.cpp"), QStringLiteral("parser.h"),
                            QStringLiteral("tokens.h"), QStringLiteral("README.md"), QStringLiteral("CMakeLists.txt")};
    for (int i = 0; i < files.size(); ++i) {
        const double y = 84 + i * 26;
        if (i == 1)
            c.fill(QRectF(0, y - 18, 240, 26), t.selection);
        c.icon(20, y, i == 4 ? QColor(0x1c7ed6) : QColor(0xf08c00));
        c.text(42, y, files[i], Canvas::font(10.5), i == 1 ? t.onSelection : t.text);
    }
    c.fill(QRectF(240, 26, Canvas::width - 240, 34), t.panel);
    c.fill(QRectF(240, 26, 140, 34), t.background);
    c.text(256, 48, QStringLiteral("parser.cpp"), Canvas::font(10), t.text);
    c.text(400, 48, QStringLiteral("tokens.h"), Canvas::font(10), t.muted);
    struct Token {
        QString text;
        int role; // 0 plain, 1 keyword, 2 string, 3 comment, 4 number
    };
    const std::vector<std::vector<Token>> code{
        {{QStringLiteral("// Reads one token from the input stream"), 3}},
        {{QStringLiteral("Token "), 0}, {QStringLiteral("readToken"), 0}, {QStringLiteral("(Stream &input)"), 0}},
        {{QStringLiteral("{"), 0}},
        {{QStringLiteral("    while "), 1}, {QStringLiteral("(input.peek() == "), 0}, {QStringLiteral("' '"), 2},
         {QStringLiteral(")"), 0}},
        {{QStringLiteral("        input.skip("), 0}, {QStringLiteral("1"), 4}, {QStringLiteral(");"), 0}},
        {{QStringLiteral("    if "), 1}, {QStringLiteral("(input.atEnd())"), 0}},
        {{QStringLiteral("        return "), 1}, {QStringLiteral("Token::end();"), 0}},
        {{QStringLiteral("    const auto "), 1}, {QStringLiteral("start = input.position();"), 0}},
        {{QStringLiteral("    if "), 1}, {QStringLiteral("(isDigit(input.peek()))"), 0}},
        {{QStringLiteral("        return "), 1}, {QStringLiteral("readNumber(input, start);"), 0}},
        {{QStringLiteral("    throw "), 1}, {QStringLiteral("ParseError("), 0},
         {QStringLiteral("\"unexpected character\""), 2}, {QStringLiteral(", start);"), 0}},
        {{QStringLiteral("}"), 0}},
        {},
        {{QStringLiteral("constexpr int "), 1}, {QStringLiteral("maxDepth = "), 0}, {QStringLiteral("64"), 4},
         {QStringLiteral(";"), 0}},
        {{QStringLiteral("// Nested groups deeper than maxDepth are refused"), 3}},
    };
    const QColor roles[] = {t.text, t.keyword, t.string, t.comment, t.number};
    const QFont mono = Canvas::font(10.5, false, true);
    for (size_t i = 0; i < code.size(); ++i) {
        const double y = 90 + double(i) * 22;
        const QString number = QString::number(i + 118);
        c.text(300 - QFontMetricsF(mono).horizontalAdvance(number), y, number, mono, t.gutter);
        double x = 320;
        for (const Token &token : code[i])
            x = c.text(x, y, token.text, mono, roles[token.role]);
    }
    c.fill(QRectF(240, 520, Canvas::width - 240, 24), t.panel);
    c.text(256, 537, QStringLiteral("TERMINAL"), Canvas::font(8.5, true), t.text);
    c.text(340, 537, QStringLiteral("PROBLEMS"), Canvas::font(8.5, true), t.muted);
    c.text(256, 570, QStringLiteral("$ ninja -C build parser"), mono, t.text);
    c.text(256, 592, QStringLiteral("[2/2] Linking CXX executable parser"), mono, t.text);
    c.fill(QRectF(0, Canvas::height - 24, Canvas::width, 24), QColor(0x007acc));
    c.text(10, Canvas::height - 7, QStringLiteral("main"), Canvas::font(9), QColor(Qt::white));
    c.text(80, Canvas::height - 7, QStringLiteral("0 errors 2 warnings"), Canvas::font(9), QColor(Qt::white));
    c.text(1000, Canvas::height - 7, QStringLiteral("Ln 131 Col 17 UTF 8"), Canvas::font(9), QColor(Qt::white));
}

inline void form(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Browser"), QStringLiteral("Fri 11 05"));
    c.fill(QRectF(340, 70, 600, 640), t.panel, 12);
    c.text(380, 120, QStringLiteral("Create your account"), Canvas::font(20, true), t.text);
    c.text(380, 148, QStringLiteral("It takes less than a minute"), Canvas::font(10), t.muted);
    const QStringList labels{QStringLiteral("Full name"), QStringLiteral("Email address"), QStringLiteral("Password"),
                             QStringLiteral("Country")};
    const QStringList values{QStringLiteral("Jonas Weber"), QStringLiteral("jonas.weber@example.org"), QString(),
                             QStringLiteral("Germany")};
    for (int i = 0; i < labels.size(); ++i) {
        const double y = 196 + i * 84;
        c.text(380, y, labels[i], Canvas::font(10, true), t.text);
        c.fill(QRectF(380, y + 10, 520, 40), t.background, 6);
        c.frame(QRectF(380, y + 10, 520, 40), t.border);
        if (!values[i].isEmpty())
            c.text(394, y + 36, values[i], Canvas::font(11), t.text);
        else
            c.text(394, y + 36, QStringLiteral("At least 12 characters"), Canvas::font(11), t.muted);
    }
    c.fill(QRectF(380, 540, 18, 18), t.accent, 3);
    c.text(410, 555, QStringLiteral("Send me product news"), Canvas::font(10), t.text);
    c.fill(QRectF(380, 590, 250, 44), t.accent, 6);
    c.centred(QRectF(380, 590, 250, 44), QStringLiteral("Sign up"), Canvas::font(12, true), t.onAccent);
    c.fill(QRectF(650, 590, 250, 44), QColor(0xe03131), 6);
    c.centred(QRectF(650, 590, 250, 44), QStringLiteral("Cancel"), Canvas::font(12, true), QColor(Qt::white));
    c.text(380, 680, QStringLiteral("Already registered? Log in"), Canvas::font(10), t.selection);
}

inline void spreadsheet(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Sheets"), QStringLiteral("Mon 10 30"));
    c.fill(QRectF(0, 26, Canvas::width, 40), QColor(0x217346));
    c.text(16, 52, QStringLiteral("Budget 2025"), Canvas::font(12, true), QColor(Qt::white));
    const QStringList columns{QStringLiteral("Item"), QStringLiteral("Q1"), QStringLiteral("Q2"),
                              QStringLiteral("Q3"), QStringLiteral("Q4"), QStringLiteral("Total")};
    const double left = 60;
    const double widths[] = {240, 120, 120, 120, 120, 140};
    double x = left;
    c.fill(QRectF(left, 90, 860, 28), t.accent);
    for (int i = 0; i < columns.size(); ++i) {
        c.text(x + 8, 109, columns[i], Canvas::font(10, true), t.onAccent);
        x += widths[i];
    }
    const QStringList items{QStringLiteral("Rent"), QStringLiteral("Salaries"), QStringLiteral("Software"),
                            QStringLiteral("Travel"), QStringLiteral("Marketing"), QStringLiteral("Hardware"),
                            QStringLiteral("Training"), QStringLiteral("Insurance"), QStringLiteral("Utilities"),
                            QStringLiteral("Misc")};
    for (int row = 0; row < items.size(); ++row) {
        const double y = 118 + row * 28;
        c.text(20, y + 19, QString::number(row + 2), Canvas::font(9), t.muted);
        if (row == 4)
            c.fill(QRectF(left, y, 860, 28), t.selection);
        const QColor ink = row == 4 ? t.onSelection : t.text;
        x = left;
        c.text(x + 8, y + 19, items[row], Canvas::font(10), ink);
        x += widths[0];
        int total = 0;
        for (int q = 0; q < 4; ++q) {
            const int value = 1200 + ((row * 37 + q * 53) % 90) * 47;
            total += value;
            c.text(x + 8, y + 19, QString::number(value), Canvas::font(10), ink);
            x += widths[q + 1];
        }
        c.text(x + 8, y + 19, QString::number(total), Canvas::font(10, true), ink);
        c.frame(QRectF(left, y, 860, 28), t.border);
    }
    c.chip(60, 460, QStringLiteral("Sheet1"), Canvas::font(9.5), t.accent, t.onAccent);
    c.chip(140, 460, QStringLiteral("Summary"), Canvas::font(9.5), t.panel, t.text);
}

inline void exam(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Quiz"), QStringLiteral("Sat 13 12"));
    c.fill(QRectF(0, 26, Canvas::width, 44), QColor(0x5f3dc4));
    c.text(24, 55, QStringLiteral("Physics midterm"), Canvas::font(13, true), QColor(Qt::white));
    c.text(1060, 55, QStringLiteral("Time left 24 12"), Canvas::font(11, true), QColor(Qt::white));
    c.text(160, 130, QStringLiteral("Question 7 of 20"), Canvas::font(10), t.muted);
    c.text(160, 170, QStringLiteral("A ball is thrown straight up at 14 m/s. Ignoring air resistance,"),
           Canvas::font(14), t.text);
    c.text(160, 200, QStringLiteral("how long does it take to reach its highest point?"), Canvas::font(14), t.text);
    const QStringList options{QStringLiteral("0.7 seconds"), QStringLiteral("1.4 seconds"),
                              QStringLiteral("2.9 seconds"), QStringLiteral("9.8 seconds")};
    for (int i = 0; i < options.size(); ++i) {
        const double y = 250 + i * 60;
        const bool chosen = i == 1;
        c.fill(QRectF(160, y, 700, 46), chosen ? t.accent : t.panel, 8);
        c.circle(QPointF(190, y + 23), 13, chosen ? QColor(Qt::white) : t.border);
        c.centred(QRectF(177, y + 10, 26, 26), QString(QChar(u'A' + i)), Canvas::font(10, true),
                  chosen ? t.accent : t.text);
        c.text(220, y + 29, options[i], Canvas::font(12), chosen ? t.onAccent : t.text);
    }
    c.fill(QRectF(160, 520, 140, 40), t.panel, 6);
    c.centred(QRectF(160, 520, 140, 40), QStringLiteral("Previous"), Canvas::font(11), t.text);
    c.fill(QRectF(720, 520, 140, 40), QColor(0x2f9e44), 6);
    c.centred(QRectF(720, 520, 140, 40), QStringLiteral("Next"), Canvas::font(11, true), QColor(Qt::white));
    double x = 960;
    for (int q = 1; q <= 8; ++q) {
        const QColor fill = q < 7 ? QColor(0x2f9e44) : q == 7 ? t.accent : t.panel;
        c.fill(QRectF(x, 250 + ((q - 1) / 4) * 44, 36, 36), fill, 6);
        c.centred(QRectF(x, 250 + ((q - 1) / 4) * 44, 36, 36), QString::number(q), Canvas::font(10, true),
                  q <= 7 ? QColor(Qt::white) : t.text);
        x = q % 4 == 0 ? 960 : x + 44;
    }
}

inline void terminal(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Terminal"), QStringLiteral("Sun 22 47"));
    const QColor back = t.dark ? QColor(0x0c0c0c) : QColor(0xfafafa);
    const QColor ink = t.dark ? QColor(0xcccccc) : QColor(0x222222);
    c.fill(QRectF(0, 26, Canvas::width, Canvas::height - 26), back);
    c.fill(QRectF(0, 26, Canvas::width, 30), t.panel);
    c.centred(QRectF(0, 26, Canvas::width, 30), QStringLiteral("ada@lab ~/src/server"), Canvas::font(10, true),
              t.text);
    const QFont mono = Canvas::font(10.5, false, true);
    const QColor green = t.dark ? QColor(0x4ec94e) : QColor(0x2b8a3e);
    const QColor blue = t.dark ? QColor(0x6aa7ff) : QColor(0x1864ab);
    const QColor red = t.dark ? QColor(0xff6b6b) : QColor(0xc92a2a);
    double y = 80;
    const auto prompt = [&](const QString &command) {
        double x = c.text(8, y, QStringLiteral("ada@lab"), mono, green);
        x = c.text(x + 7, y, QStringLiteral("~/src/server"), mono, blue);
        c.text(x + 7, y, command, mono, ink);
        y += 20;
    };
    const auto line = [&](const QString &text, const QColor &color) {
        c.text(8, y, text, mono, color);
        y += 20;
    };
    prompt(QStringLiteral("git status --short"));
    line(QStringLiteral(" M src/handler.cpp"), red);
    line(QStringLiteral(" M src/routes.cpp"), red);
    line(QStringLiteral("?? tests/routes_test.cpp"), red);
    prompt(QStringLiteral("ls -l build"));
    line(QStringLiteral("total 4816"), ink);
    line(QStringLiteral("drwxr-xr-x 3 ada ada    4096 Mar  3 10:12 CMakeFiles"), blue);
    line(QStringLiteral("-rwxr-xr-x 1 ada ada 4912304 Mar  3 10:14 server"), green);
    line(QStringLiteral("-rw-r--r-- 1 ada ada   18213 Mar  3 10:12 build.ninja"), ink);
    prompt(QStringLiteral("./build/server --port 8080"));
    line(QStringLiteral("listening on 0.0.0.0 port 8080 with 4 workers"), ink);
    line(QStringLiteral("WARN cache directory missing, using memory"), QColor(0xe8a33d));
    line(QStringLiteral("GET /health 200 1ms"), ink);
    line(QStringLiteral("GET /api/items 500 12ms"), red);
    c.fill(QRectF(0, Canvas::height - 22, Canvas::width, 22), green);
    c.text(6, Canvas::height - 6, QStringLiteral("0 bash"), mono, QColor(Qt::black));
    c.text(100, Canvas::height - 6, QStringLiteral("1 logs"), mono, QColor(Qt::black));
}

inline void slides(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Presenter"), QStringLiteral("Tue 15 00"));
    c.fill(QRectF(0, 26, 200, Canvas::height - 26), t.panel);
    for (int i = 0; i < 5; ++i) {
        const QRectF thumb(20, 46 + i * 110, 160, 90);
        c.fill(thumb, i == 2 ? t.accent : t.background, 4);
        c.text(6, thumb.top() + 14, QString::number(i + 1), Canvas::font(9), t.muted);
    }
    const QRectF slide(240, 60, 1000, 600);
    c.fill(slide, t.dark ? QColor(0x2d2d30) : QColor(0xffffff));
    c.frame(slide, t.border);
    c.fill(QRectF(slide.left(), slide.top(), slide.width(), 90), QColor(0xc92a2a));
    c.text(280, 120, QStringLiteral("Quarterly results"), Canvas::font(28, true), QColor(Qt::white));
    double y = 220;
    for (const QString &point : {QStringLiteral("Revenue up 18 percent on last year"),
                                 QStringLiteral("Churn fell below 3 percent for the first time"),
                                 QStringLiteral("Two new regions opened in May"),
                                 QStringLiteral("Hiring plan paused until autumn")}) {
        c.circle(QPointF(292, y - 8), 5, QColor(0xc92a2a));
        c.text(310, y, point, Canvas::font(18), t.text);
        y += 56;
    }
    c.text(280, 630, QStringLiteral("Confidential"), Canvas::font(9), t.muted);
    c.text(1180, 630, QStringLiteral("3"), Canvas::font(9), t.muted);
    c.text(240, 700, QStringLiteral("Speaker notes: start with the churn figure"), Canvas::font(10), t.muted);
}

inline void settings(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Settings"), QStringLiteral("Wed 18 33"));
    c.fill(QRectF(0, 26, 260, Canvas::height - 26), t.panel);
    const QStringList sections{QStringLiteral("Network"), QStringLiteral("Bluetooth"), QStringLiteral("Displays"),
                               QStringLiteral("Sound"), QStringLiteral("Power"), QStringLiteral("Privacy"),
                               QStringLiteral("Users")};
    for (int i = 0; i < sections.size(); ++i) {
        const double y = 70 + i * 36;
        if (i == 2)
            c.fill(QRectF(8, y - 22, 244, 32), t.selection, 6);
        c.icon(24, y, i == 2 ? t.onSelection : t.muted);
        c.text(48, y, sections[i], Canvas::font(11), i == 2 ? t.onSelection : t.text);
    }
    c.text(300, 80, QStringLiteral("Displays"), Canvas::font(18, true), t.text);
    const QStringList rows{QStringLiteral("Resolution"), QStringLiteral("Refresh rate"), QStringLiteral("Scale"),
                           QStringLiteral("Night light")};
    const QStringList values{QStringLiteral("2560 x 1440"), QStringLiteral("144 Hz"), QStringLiteral("200 %"),
                             QString()};
    for (int i = 0; i < rows.size(); ++i) {
        const double y = 140 + i * 56;
        c.fill(QRectF(300, y - 28, 900, 48), t.panel, 6);
        c.text(320, y + 2, rows[i], Canvas::font(11), t.text);
        if (!values[i].isEmpty()) {
            c.text(1180 - QFontMetricsF(Canvas::font(11)).horizontalAdvance(values[i]), y + 2, values[i],
                   Canvas::font(11), t.muted);
        } else {
            c.fill(QRectF(1140, y - 14, 44, 24), t.accent, 12);
            c.circle(QPointF(1172, y - 2), 9, QColor(Qt::white));
        }
    }
    c.text(300, 400, QStringLiteral("Orientation"), Canvas::font(11, true), t.text);
    double x = 300;
    for (const QString &chip : {QStringLiteral("Landscape"), QStringLiteral("Portrait"), QStringLiteral("Flipped")})
        x = c.chip(x, 430, chip, Canvas::font(10), chip == QStringLiteral("Landscape") ? t.accent : t.panel,
                   chip == QStringLiteral("Landscape") ? t.onAccent : t.text) + 10;
    c.fill(QRectF(1040, 720, 160, 40), t.accent, 6);
    c.centred(QRectF(1040, 720, 160, 40), QStringLiteral("Apply"), Canvas::font(11, true), t.onAccent);
    c.fill(QRectF(0, Canvas::height - 26, 260, 26), QColor(0x862e9c));
    c.text(12, Canvas::height - 8, QStringLiteral("Version 46 stable"), Canvas::font(9), QColor(Qt::white));
}

inline void mail(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Mail"), QStringLiteral("Thu 07 58"));
    c.fill(QRectF(0, 26, 220, Canvas::height - 26), t.panel);
    c.fill(QRectF(16, 40, 188, 40), t.accent, 20);
    c.centred(QRectF(16, 40, 188, 40), QStringLiteral("Compose"), Canvas::font(11, true), t.onAccent);
    const QStringList folders{QStringLiteral("Inbox"), QStringLiteral("Starred"), QStringLiteral("Sent"),
                              QStringLiteral("Drafts"), QStringLiteral("Spam")};
    const int counts[] = {24, 0, 0, 3, 118};
    for (int i = 0; i < folders.size(); ++i) {
        const double y = 120 + i * 34;
        if (i == 0)
            c.fill(QRectF(0, y - 22, 212, 32), t.selection, 0);
        const QColor ink = i == 0 ? t.onSelection : t.text;
        c.text(28, y, folders[i], Canvas::font(10.5, i == 0), ink);
        if (counts[i] > 0)
            c.chip(150, y - 5, QString::number(counts[i]), Canvas::font(8.5, true), QColor(0xe03131),
                   QColor(Qt::white));
    }
    c.text(240, 56, QStringLiteral("From"), Canvas::font(9, true), t.muted);
    c.text(460, 56, QStringLiteral("Subject"), Canvas::font(9, true), t.muted);
    c.text(1180, 56, QStringLiteral("Date"), Canvas::font(9, true), t.muted);
    struct Row {
        QString from, subject, date;
        bool unread;
    };
    const std::vector<Row> rows{
        {QStringLiteral("Payroll"), QStringLiteral("Your March payslip is ready"), QStringLiteral("07 40"), true},
        {QStringLiteral("Ines Duarte"), QStringLiteral("Re: venue for the offsite"), QStringLiteral("Mar 4"), true},
        {QStringLiteral("GitLab"), QStringLiteral("Pipeline 9921 passed for main"), QStringLiteral("Mar 4"), false},
        {QStringLiteral("Airline"), QStringLiteral("Check in now for flight LX 318"), QStringLiteral("Mar 3"), false},
        {QStringLiteral("Tom Becker"), QStringLiteral("Draft budget attached"), QStringLiteral("Mar 2"), false},
        {QStringLiteral("Library"), QStringLiteral("2 books due on Friday"), QStringLiteral("Mar 1"), false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const double y = 96 + double(i) * 44;
        if (i == 1)
            c.fill(QRectF(228, y - 26, Canvas::width - 236, 40), t.selection);
        const QColor ink = i == 1 ? t.onSelection : t.text;
        const QFont font = Canvas::font(10.5, rows[i].unread);
        c.text(240, y, rows[i].from, font, ink);
        c.text(460, y, rows[i].subject, font, ink);
        c.text(1180, y, rows[i].date, Canvas::font(9.5), i == 1 ? t.onSelection : t.muted);
        if (i == 0)
            c.chip(820, y - 5, QStringLiteral("Finance"), Canvas::font(8.5), QColor(0x2f9e44), QColor(Qt::white));
    }
}

struct EvaluationScreen {
    QString name;
    std::function<void(Canvas &)> draw;
};

inline const std::vector<EvaluationScreen> &evaluationScreens()
{
    static const std::vector<EvaluationScreen> screens{
        {QStringLiteral("article"), article},     {QStringLiteral("chat"), chat},
        {QStringLiteral("editor"), codeEditor},   {QStringLiteral("form"), form},
        {QStringLiteral("sheet"), spreadsheet},   {QStringLiteral("exam"), exam},
        {QStringLiteral("terminal"), terminal},   {QStringLiteral("slides"), slides},
        {QStringLiteral("settings"), settings},   {QStringLiteral("mail"), mail},
    };
    return screens;
}

// A documentation page as dense as a user reads: a top bar, a title and two columns
// of small prose filling the screen, about 5,000 characters. Not one of the
// evaluation set: the screen of the end-to-end latency figure, read alone with
// `--only dense`.
inline void densePage(Canvas &c)
{
    const Theme &t = c.theme();
    topBar(c, QStringLiteral("Activities"), QStringLiteral("Tue 14 09"));
    c.text(60, 72, QStringLiteral("Sliding windows over sorted arrays"), Canvas::font(20, true), t.text);
    c.text(60, 98, QStringLiteral("Reference, chapter 7, last edited by the maintainers"), Canvas::font(9.5), t.muted);
    proseColumns(c, test::proseWords(1400, 11), 60, 560, 600, 132, Canvas::height - 16);
}

inline const EvaluationScreen &denseScreen()
{
    static const EvaluationScreen screen{QStringLiteral("dense"), densePage};
    return screen;
}

// Pages read inside application windows, plain and decorated (windowScreens()).

// A problem statement as a coding site shows it, in a window: its first sentence is
// its longest line and the right margin of the rest is ragged, with four lines reaching
// far to the right: the shape in which a short centred window title, over the page's
// middle, lifts the projection of the margin beside it over the gutter threshold.
inline void problemPage(Canvas &c)
{
    const Theme &t = c.theme();
    c.text(40, 60, QStringLiteral("1. Two Sum"), Canvas::font(18, true), t.text);
    double x = c.chip(40, 92, QStringLiteral("Easy"), Canvas::font(9, true), QColor(0x2f9e44), QColor(Qt::white)) + 10;
    x = c.chip(x, 92, QStringLiteral("Topics"), Canvas::font(9), t.panel, t.text) + 10;
    c.chip(x, 92, QStringLiteral("Companies"), Canvas::font(9), t.panel, t.text);
    const QFont body = Canvas::font(12);
    const QFontMetricsF metrics(body);
    // The statement's words, set line by line up to each line's width.
    const QStringList words = QStringLiteral(
        "Given an array of integers called nums and an integer called target, return the indices of the two "
        "numbers in the array such that they add up to the target. You may assume that every input has exactly one "
        "solution, and you may not use the same element of the array twice in one answer. You can return the answer "
        "in any order you like. For example, given the array 2 7 11 15 and the target 9, the answer is the pair of "
        "indices 0 and 1, because the two numbers at those places add up to 9. Given the array 3 2 4 and the target "
        "6, the answer is the pair 1 and 2. Only one valid answer exists for every input, so there is no need to "
        "choose between answers. The length of the array is at least 2 and at most ten thousand, and every value "
        "lies between minus one billion and one billion. Can you find an algorithm that is faster than quadratic "
        "time? A single pass with a map from values to their places gives the answer in linear time.")
                                  .split(QLatin1Char(' '));
    const double widths[] = {1060, 290, 750, 330, 660, 470, 610, 380, 420, 300, 440, 360, 410, 280, 430, 350, 400};
    int next = 0;
    double y = 140;
    for (const double width : widths) {
        if (next >= words.size())
            break;
        c.text(40, y, nextLine(words, next, metrics, width), body, t.text);
        y += 32;
    }
}

// An article set in two columns whose rows line up, 1000 points wide in a window of
// 1280, with a gutter just wide enough for the column rule when the page is read alone
// (ten bins of the projection), too narrow when a title bar's icon and buttons widen the
// text to the window's edges.
inline void columnsPage(Canvas &c)
{
    const Theme &t = c.theme();
    c.text(140, 64, QStringLiteral("Tides, mills and the rivers that turn"), Canvas::font(20, true), t.text);
    c.text(140, 92, QStringLiteral("A field guide, part two"), Canvas::font(9.5), t.muted);
    proseColumns(c, test::proseWords(700, 23), 140, 473, 473 + 44, 130, Canvas::height - 20);
}

// A message window's plain report, set from the window's very left to its very right:
// text that reaches under both ends of the window's title bar, where its icon and its
// buttons are.
inline void messagePage(Canvas &c)
{
    const Theme &t = c.theme();
    const QFont body = Canvas::font(12);
    const QFontMetricsF metrics(body);
    const QStringList words = test::proseWords(420, 31);
    const double widths[] = {1272, 1272, 900, 1272, 640, 1272, 1100, 1272, 800, 1272, 1272, 700, 1272, 980};
    int next = 0;
    double y = 22;
    for (const double width : widths) {
        if (next >= words.size())
            break;
        c.text(4, y, nextLine(words, next, metrics, width), body, t.text);
        y += 26;
    }
}

// A table whose header row starts with "No" beside the right-aligned row numbers and
// ends with "Amount" past the amounts below it.
inline void tablePage(Canvas &c)
{
    const Theme &t = c.theme();
    const QFont head = Canvas::font(12, true);
    const QFont body = Canvas::font(12);
    const QFontMetricsF headMetrics(head);
    const QFontMetricsF bodyMetrics(body);
    c.text(6, 32, QStringLiteral("No"), head, t.text);
    c.text(90, 32, QStringLiteral("Customer"), head, t.text);
    c.text(700, 32, QStringLiteral("Invoice"), head, t.text);
    c.text(1274 - headMetrics.horizontalAdvance(QStringLiteral("Amount")), 32, QStringLiteral("Amount"), head, t.text);
    const QStringList names = test::proseWords(40, 7);
    for (int i = 0; i < 18; ++i) {
        const double y = 70 + i * 34;
        const QString number = QString::number(i + 1);
        c.text(48 - bodyMetrics.horizontalAdvance(number), y, number, body, t.text);
        c.text(90, y, names.at(2 * i) + QLatin1Char(' ') + names.at(2 * i + 1), body, t.text);
        c.text(700, y, QStringLiteral("INV-%1").arg(4100 + 7 * i), body, t.text);
        const QString amount = QStringLiteral("%1.%2").arg(120 + 37 * i).arg(10 + 3 * i);
        c.text(1240 - bodyMetrics.horizontalAdvance(amount), y, amount, body, t.text);
    }
}

// A numbered step: a large numeral beside its heading, the step's text below the
// heading.
inline void stepsPage(Canvas &c)
{
    const Theme &t = c.theme();
    c.text(12, 60, QStringLiteral("1"), Canvas::font(30, true), t.accent);
    c.text(64, 50, QStringLiteral("Install the command line tools"), Canvas::font(16, true), t.text);
    const QFont body = Canvas::font(12);
    const QFontMetricsF metrics(body);
    const QStringList words = test::proseWords(260, 13);
    int next = 0;
    for (double y = 100; y < 560 && next < words.size(); y += 28)
        c.text(64, y, nextLine(words, next, metrics, 900), body, t.text);
}

// A site's navigation bar with wide gaps across the top, "Go" at its very left and
// "Sign in" at its very right, over an article narrower than the bar.
inline void navigationPage(Canvas &c)
{
    const Theme &t = c.theme();
    const QFont nav = Canvas::font(12, true);
    const QFontMetricsF navMetrics(nav);
    c.text(6, 30, QStringLiteral("Go"), nav, t.text);
    c.text(420, 30, QStringLiteral("Docs"), nav, t.text);
    c.text(620, 30, QStringLiteral("Blog"), nav, t.text);
    c.text(820, 30, QStringLiteral("Pricing"), nav, t.text);
    c.text(1274 - navMetrics.horizontalAdvance(QStringLiteral("Sign in")), 30, QStringLiteral("Sign in"), nav, t.text);
    c.text(140, 96, QStringLiteral("Getting started with modules"), Canvas::font(20, true), t.text);
    const QFont body = Canvas::font(12);
    const QFontMetricsF metrics(body);
    const QStringList words = test::proseWords(300, 17);
    int next = 0;
    for (double y = 140; y < 620 && next < words.size(); y += 28)
        c.text(140, y, nextLine(words, next, metrics, 1000), body, t.text);
}

// Rows that touch the window's title bar: the first row of each page below starts at
// the page's very top, as an application's menu bar, tool bar or tab strip does.

// Prose below a first row `rowHeight` points tall.
inline void proseBelowRow(Canvas &c, double rowHeight, uint32_t seed)
{
    const QFont body = Canvas::font(12);
    const QFontMetricsF metrics(body);
    const QStringList words = test::proseWords(220, seed);
    int next = 0;
    for (double y = rowHeight + 40; y < 560 && next < words.size(); y += 28)
        c.text(24, y, nextLine(words, next, metrics, 980), body, c.theme().text);
}

// A menu bar on a panel from the page's top.
inline void menuBarPage(Canvas &c)
{
    const Theme &t = c.theme();
    c.fill(QRectF(0, 0, Canvas::width, 26), t.panel);
    const QFont menu = Canvas::font(10.5);
    double x = 10;
    for (const char *label : {"File", "Edit", "View", "Selection", "Help"})
        x = c.text(x, 18, QString::fromLatin1(label), menu, t.text) + 24;
    proseBelowRow(c, 26, 41);
}

// Command buttons from the page's top, parted by their borders, a file name beside
// them and a rule under the row.
inline void commandButtonsPage(Canvas &c)
{
    const Theme &t = c.theme();
    const QFont label = Canvas::font(12);
    QPainter &painter = c.painter();
    double x = 0;
    for (const char *name : {"Quit", "Save", "Load"}) {
        x = c.text(x + 4, 19, QString::fromLatin1(name), label, t.text) + 4;
        painter.setPen(QPen(t.text, 1));
        painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, 25));
        x += 1;
    }
    c.text(x + 4, 19, QStringLiteral("notes.txt"), label, t.text);
    painter.setPen(QPen(t.text, 1));
    painter.drawLine(QPointF(0, 25.5), QPointF(Canvas::width, 25.5));
    proseBelowRow(c, 26, 43);
}

// A strip of framed tabs from the page's top, the first one selected.
inline void tabStripPage(Canvas &c)
{
    const Theme &t = c.theme();
    c.fill(QRectF(0, 0, Canvas::width, 30), t.panel);
    const QFont label = Canvas::font(10);
    double x = 0;
    bool first = true;
    for (const char *name : {"notes.txt", "todo.md", "README", "build.log"}) {
        const QString text = QString::fromLatin1(name);
        const double w = QFontMetricsF(label).horizontalAdvance(text) + 40;
        if (first)
            c.fill(QRectF(x, 0, w, 30), t.background);
        c.frame(QRectF(x + 0.5, 0.5, w, 29), t.border);
        c.centred(QRectF(x, 0, w, 30), text, label, t.text);
        x += w + 1;
        first = false;
    }
    proseBelowRow(c, 30, 47);
}

struct RenderedScreen {
    QImage image;
    QString truth;
    // The window manager's bar over the page, as a capture would find it.
    std::vector<WindowTitleBar> titleBars;
};

inline RenderedScreen render(const EvaluationScreen &screen, bool dark, double scale)
{
    Canvas canvas(scale, dark ? darkTheme() : lightTheme());
    screen.draw(canvas);
    RenderedScreen rendered;
    rendered.truth = canvas.truth();
    rendered.image = canvas.finish();
    return rendered;
}

// A page of windowPages() with the window title that a decorated window shows.
struct WindowPage {
    EvaluationScreen page;
    QString title;
};

inline const std::vector<WindowPage> &windowPages()
{
    static const std::vector<WindowPage> pages{
        {{QStringLiteral("problem"), problemPage}, QStringLiteral("Two Sum - Notes")},
        {{QStringLiteral("columns"), columnsPage}, QStringLiteral("Tides and mills - Reader")},
        {{QStringLiteral("message"), messagePage}, QStringLiteral("Backup Report")},
        {{QStringLiteral("table"), tablePage}, QStringLiteral("Invoices - Ledger")},
        {{QStringLiteral("steps"), stepsPage}, QStringLiteral("Setup Guide")},
        {{QStringLiteral("navigation"), navigationPage}, QStringLiteral("Modules - Browser")},
        {{QStringLiteral("menubar"), menuBarPage}, QStringLiteral("Notes Editor")},
        {{QStringLiteral("buttons"), commandButtonsPage}, QStringLiteral("Notes Editor")},
        {{QStringLiteral("tabs"), tabStripPage}, QStringLiteral("Project Files")},
    };
    return pages;
}

// `page` read inside a window (decorated) or alone: the window's title bar adds the
// title to the truth, first; its icon and buttons are no text. The window manager's
// word on where the bar lies comes with it, as the capture reads it. A compact bar is
// of the other tone than the page (a dark bar over a light page), as many window
// managers' themes draw it.
inline RenderedScreen renderInWindow(const WindowPage &page, bool dark, double scale,
                                     std::optional<test::TitlePlacement> title, bool compact = false)
{
    RenderedScreen rendered = render(page.page, dark, scale);
    if (!title)
        return rendered;
    const test::WindowIcon icons[] = {test::WindowIcon::Document, test::WindowIcon::Ring, test::WindowIcon::Frame};
    const test::WindowIcon icon = icons[(int(*title) * 2 + int(dark)) % 3];
    const test::WindowDecoration look{*title, icon, compact ? !dark : dark, compact};
    rendered.image = test::inDecoratedWindow(rendered.image, page.title, look, scale);
    rendered.titleBars = {test::decoratedWindowTitleBar(rendered.image, page.title, look, scale)};
    rendered.truth = page.title + QLatin1Char('\n') + rendered.truth;
    return rendered;
}

// The window `page`, title left, with `popup` (a window the window manager does not
// list, whose words are `words`) over the bar's middle, reaching into the page's first
// row; with `shadow`, inside a see-through margin that holds it, told with the popup.
inline RenderedScreen renderWithPopup(const WindowPage &page, bool dark, double scale, const QImage &popup,
                                      const QString &words, std::optional<test::MarginShadow> shadow = std::nullopt,
                                      std::optional<test::CompositorShadow> compositorShadow = std::nullopt)
{
    RenderedScreen rendered = renderInWindow(page, dark, scale, test::TitlePlacement::Left);
    const int barHeight = qRound(test::titleBarHeight * scale);
    const QRect popupArea(QPoint(rendered.image.width() / 2, barHeight + qRound(3 * scale) - popup.height()),
                          popup.size());
    if (compositorShadow)
        test::drawCompositorShadow(rendered.image, popupArea, *compositorShadow);
    const int margin = shadow ? shadow->reach : 0;
    QPainter(&rendered.image)
        .drawImage(popupArea.topLeft() - QPoint(margin, margin),
                   shadow ? test::shadowedPopupImage(popup, margin, *shadow) : popup);
    const QSizeF size = rendered.image.size();
    const auto normalised = [&](const QRect &rect) {
        return QRectF(rect.x() / size.width(), rect.y() / size.height(), rect.width() / size.width(),
                      rect.height() / size.height());
    };
    WindowTitleBar &bar = rendered.titleBars.front();
    bar.visibleParts.clear();
    const QRegion barArea(QRect(0, 0, rendered.image.width(), barHeight));
    for (const QRect &part : barArea.subtracted(QRegion(popupArea)))
        bar.visibleParts.push_back(normalised(part));
    rendered.titleBars.push_back(shadow ? test::popupWithMargin(rendered.image.size(), popupArea, margin)
                                        : WindowTitleBar{{}, {normalised(popupArea)}, true, true});
    rendered.truth += QLatin1Char('\n') + words;
    return rendered;
}

// With a tooltip: dark words on a pale ground inside a thin border.
inline RenderedScreen renderWithTooltip(const WindowPage &page, bool dark, double scale)
{
    return renderWithPopup(page, dark, scale, test::tooltipImage(scale), test::tooltipText());
}

// With the tooltip inside a see-through margin that holds its shadow, as toolkits draw
// one under a compositor: strongest next to it, fading over 16 units, falling 2 down.
inline RenderedScreen renderWithShadowedTooltip(const WindowPage &page, bool dark, double scale)
{
    return renderWithPopup(page, dark, scale, test::tooltipImage(scale), test::tooltipText(),
                           test::MarginShadow{qRound(16 * scale), 0.3, QPoint(0, qRound(2 * scale))});
}

// With a one-line label in a toolkit's raised frame on a grey ground.
inline RenderedScreen renderWithFramedLabel(const WindowPage &page, bool dark, double scale)
{
    return renderWithPopup(page, dark, scale, test::framedPopupImage(test::PopupFrame::Raised, false, 1, scale),
                           test::menuItems().front());
}

// With that label under a compositor that draws its own shadow round every window
// (picom's by its defaults, in device pixels), which the label does not name.
inline RenderedScreen renderWithCompositorShadowedLabel(const WindowPage &page, bool dark, double scale)
{
    return renderWithPopup(page, dark, scale, test::framedPopupImage(test::PopupFrame::Raised, false, 1, scale),
                           test::menuItems().front(), std::nullopt, test::CompositorShadow{});
}

// The window `page`, title left, on a slate desktop with a light menu of four items
// beside it, framed close around them, that the window manager does not list; given
// as the window system gives it unless `unlisted`, when it is read with the page as
// it was before such a window was read apart.
inline RenderedScreen renderWithMenuBeside(const WindowPage &page, bool dark, double scale, bool unlisted)
{
    const RenderedScreen window = renderInWindow(page, dark, scale, test::TitlePlacement::Left);
    const QImage menu = test::framedPopupImage(test::PopupFrame::Solid, false, 4, scale);
    RenderedScreen rendered;
    rendered.image = QImage(window.image.size() + QSize(qRound(220 * scale), 0), QImage::Format_RGB32);
    rendered.image.fill(QColor(0x303a48));
    const QRect menuArea(QPoint(window.image.width() + qRound(40 * scale), (window.image.height() - menu.height()) / 2),
                         menu.size());
    {
        QPainter painter(&rendered.image);
        painter.drawImage(0, 0, window.image);
        painter.drawImage(menuArea.topLeft(), menu);
    }
    const double across = double(window.image.width()) / rendered.image.width();
    for (WindowTitleBar bar : window.titleBars) {
        for (std::vector<QRectF> *parts : {&bar.visibleParts, &bar.windowParts}) {
            for (QRectF &part : *parts)
                part = QRectF(part.x() * across, part.y(), part.width() * across, part.height());
        }
        rendered.titleBars.push_back(std::move(bar));
    }
    if (!unlisted) {
        const QSizeF size = rendered.image.size();
        rendered.titleBars.push_back(WindowTitleBar{{},
                                                    {QRectF(menuArea.x() / size.width(), menuArea.y() / size.height(),
                                                            menuArea.width() / size.width(),
                                                            menuArea.height() / size.height())},
                                                    true,
                                                    true});
    }
    rendered.truth = window.truth;
    rendered.truth.insert(page.title.size() + 1, test::menuItems().mid(0, 4).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return rendered;
}

} // namespace scryline::bench
