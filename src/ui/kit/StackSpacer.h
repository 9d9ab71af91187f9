#pragma once

class QBoxLayout;

namespace scryline {

// The spacing of a stack that names none of its own: the usual gap between two
// neighbouring items on this desktop.
inline constexpr int defaultStackSpacing = 8;

// A spacer of at least `minimum` inside a stack whose items stand `spacing` apart.
// The spacer is an item of the stack like any other, so the stack's spacing stands
// on both sides of it: the item before it and the item after it are at least
// spacing + minimum + spacing apart, and an item with nothing after the spacer ends
// at least spacing + minimum before the stack's end.
struct StackSpacer {
    double spacing;
    double minimum;

    // The least distance from the item before the spacer to the item after it.
    constexpr double between() const { return spacing + minimum + spacing; }
    // The least distance from the item before the spacer to the stack's end, when
    // nothing follows the spacer.
    constexpr double beforeEnd() const { return spacing + minimum; }
};

// Adds a spacer of at least `minimum` to a box layout, keeping the gaps above. Qt
// puts no spacing beside a spacer item, only one between the items around it, so
// the spacer itself takes the spacing before it; the layout's spacing must be set
// first. The spacer grows with `stretch` (1: it takes the free space; 0: it grows
// only when no other item of the stack takes the free space).
void addStackSpacer(QBoxLayout *stack, int minimum, int stretch = 1);

} // namespace scryline
