#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace scryline {

// Side of the square within which the ground around a text stroke is sought: wider
// than the strokes of the boldest heading a screen shows at the recognition scale,
// narrower than an icon or a button.
inline constexpr int strokeWindow = 11;
// Grey levels between a stroke and its ground below which nothing counts as text:
// the faintest secondary text of a screen still differs from its ground by more.
inline constexpr int strokeContrast = 40;

// Values of a stroke mask: both strokes are black to any threshold.
inline constexpr uchar darkerStroke = 0;  // a stroke darker than its ground
inline constexpr uchar lighterStroke = 1; // a stroke lighter than its ground
inline constexpr uchar noStroke = 255;

// Every text stroke of a grey page (Format_Grayscale8) as black on white, whatever
// its own level and its ground's: the page the layout pass reads. A screen sets text
// of both polarities on many grounds (light code in a dark editor, white labels on
// coloured buttons, grey line numbers on white), and one threshold for the whole page
// loses some of them.
//
// Each pixel is measured against its surroundings: the brightest and the darkest
// level that fill a strokeWindow square near it (a grey closing and opening) are its
// grounds for dark and for light strokes. A flat fill, and the edge between two fills,
// has the same level for both, so it is no text. Where the two differ by
// strokeContrast or more, text is near, and each pixel there is ground or stroke: the
// ground between the strokes joins the flat surface around the text at nearly that
// surface's level, while a stroke differs from it by at least half the local
// contrast. The ground is flooded from the flat pixels, each flood keeping the level
// it began at; a strip of ground along a rule, too narrow for a flat square (two rules
// close round a row of small letters), floods from its pixels beside the rule; the
// rest is measured against the level of the nearest ground. A thin
// line of one level longer than a rule (a rule, a frame's shade) that differs from its
// ground by strokeContrast is a stroke all along, however faint beside black letters
// or a dark fill. Strokes wider than strokeWindow are taken for fills.
QImage strokeMask(const QImage &page);

// Rows of the page's context that strokeMaskRows() measures beyond the rows it
// writes: more than the tallest line of text with the ground around it, so that the
// floods of the ground reach every stroke of a line as they do in the whole page.
inline constexpr int strokeMaskContext = 96;

// Rows `firstRow` to `endRow` − 1 of the stroke mask of a grey page (Format_Grayscale8), written into the mask's rows
// at `maskBits` (Format_Grayscale8 of the page's size, `maskBytesPerLine` apart),
// measured within strokeMaskContext rows above and below them. The rows of a page
// split into bands so are the rows strokeMask() gives (a flood across a whole
// photograph may differ at a band's edge), and bands may be made side by side on
// several threads: each writes only its own rows.
void strokeMaskRows(const QImage &page, int firstRow, int endRow, uchar *maskBits, qsizetype maskBytesPerLine);

// Mends the seam at row `seam` of a stroke mask whose rows above it and from it on were
// made apart by strokeMaskRows(): a thin line of one level that runs across the seam
// (a window's frame edge down a column), a stroke on one side and none on the other,
// is a stroke on neither. A flood along such a line from where it meets another frame
// at its own level takes it for ground as far as the line runs, in the whole page as
// in the band whose context holds where the flood starts; the other band, blind to
// that start, would keep the line up to the seam, and a piece of it no taller than a
// letter beside a line of text would be read as a stroke of that line ("|").
void mendBandSeam(const QImage &page, QImage &mask, int seam);

// Groups of strokes of a stroke mask that lie outside every rectangle of `found`:
// the boxes of touching strokes of text height, each joined with those close beside
// it on its row or just above or below it (a letter's dot, an accent), as a word's
// letters are. Rules, frames and specks are left out.
std::vector<QRect> strokeGroups(const QImage &mask, const std::vector<QRect> &found);

// A found line of a stroke mask without the rows beyond its letters where only a
// rule runs: a horizontal stroke longer than a dash, with whatever touches it (a box
// standing on it, a knob on a track), that shares no row with the line's other
// strokes. A separator whose ends reach no dark fill (a light edge between a window's
// page and its frame) is a stroke like the letters, and the line finder may take it,
// with a box on it, into the row of text beside it: read with the rule across its
// foot, the row loses its words. Only a side where such a rule lies is cut. A rule
// that shares rows with the letters (an underline the descenders cross, a line
// through the words) stays, and so does a line of nothing but rules.
QRect withoutRulesBeside(const QImage &mask, const QRect &line);

// The rows of text a found line of a stroke mask holds, each a line of its own with
// the line's columns: rows parted by rows where nothing but a frame runs. The line
// finder may take the two rows of a framed note (a bevel round them, a box round a
// label) for one line, and read so it loses their words. A frame's edge is a run along
// a row longer than a rule (a notch across it breaks it not), or a thin one down a
// column; a row of text is as tall as a letter at least (a dot or an accent apart from
// its letters is not one). What the line's box cuts off a row beyond it (the feet of
// the row above, the tops of the row below, where the finder reached up or down for
// something taller beside the line) is that row's, not one of the line. A line
// of one row is given back as it is; a line of nothing but a frame's edges, or of an
// edge with specks lower than any letter, holds no text and gives none. Nor is a solid
// block about as wide as tall (a pane's grip on its separator) a row of text.
std::vector<QRect> rowsOfText(const QImage &mask, const QRect &line);

// What a frame holds: the box of its strokes, and the room between the frame and them.
struct FramedInside {
    QRect strokes;
    QRect room;
};

// The insides of the frames of a found line of a stroke mask whose every stroke is a
// frame or lies in one (a row of small boxed buttons); none for any other line. Read
// with its frames, such a row is bars and boxes to the recogniser, and none of its
// words come out: each inside is read by itself.
std::vector<FramedInside> framedInsides(const QImage &mask, const QRect &line);

// A found line of a stroke mask widened over the marks right after its last letter
// that no line holds: a colon, a full stop, a comma. The line finder leaves such small
// strokes out of a line's box, and the line is then read without them ("Name" for
// "Name:"). A mark's strokes are small, lie on the line's rows (a comma's tail a
// little below them) and stand no farther from the line than about a space; a
// larger stroke there (a frame's edge, a blank to fill in, an icon) ends the search,
// and so does one that lies in one of `others`.
QRect withMarksAfter(const QImage &mask, const QRect &line, const std::vector<QRect> &others);

} // namespace scryline
