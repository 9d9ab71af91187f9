#pragma once

#include <QAccessible>
#include <QString>

namespace scryline {

// What a kit widget tells assistive technologies beyond its accessible name and
// description: its role, its value ("Selected", "Highlighted", …), a hint, extra
// states (selected, checked) or that it is decoration and not to be read at all.
// The identifier of a kit element is its objectName.
class KitAccessible {
public:
    virtual ~KitAccessible() = default;
    virtual QAccessible::Role kitAccessibleRole() const = 0;
    // Read at every query, so a name that follows the widget's text stays current;
    // empty: the accessible name set on the widget.
    virtual QString kitAccessibleName() const { return {}; }
    virtual QString kitAccessibleValue() const { return {}; }
    virtual QString kitAccessibleHint() const { return {}; }
    virtual void kitAccessibleState(QAccessible::State &) const {}
    virtual bool kitAccessibleHidden() const { return false; }
    // One element that reads its children together instead of exposing them.
    virtual bool kitAccessibleCombinesChildren() const { return false; }
};

// Offsets into a text of `length` code units as a screen-reader client sends them:
// any program on the session bus may send any numbers, so each is moved into
// 0…length and a range is put in order before it touches the text. An end offset
// of -1 stands for the end of the text, in a range as in the boundary readers.
struct TextOffsetRange {
    int start;
    int end;
};
int clampedTextOffset(int offset, int length);
int clampedTextEnd(int end, int length);
TextOffsetRange clampedTextRange(int start, int end, int length);

// Installs, once, the accessibility factory that serves every widget implementing
// KitAccessible. Each kit widget calls it from its constructor.
void ensureKitAccessibility();

} // namespace scryline
