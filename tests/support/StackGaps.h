#pragma once

// The free space between two neighbours of a box layout, read off the laid-out
// widgets.

#include <QBoxLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace scryline::test {

// One side of a gap: a widget or a nested layout that is an item of a stack, or
// nothing for the stack's own edge (inside its margins).
inline int stackIndexOf(const QBoxLayout *stack, const QObject *side)
{
    if (const auto *widget = qobject_cast<const QWidget *>(side))
        return stack->indexOf(widget);
    if (const auto *layout = qobject_cast<const QLayout *>(side))
        return stack->indexOf(static_cast<const QLayoutItem *>(layout));
    return -1;
}

// The box layout, somewhere under `root`, that holds each side given as its own item.
inline QBoxLayout *stackHolding(QLayout *root, const QObject *first, const QObject *second)
{
    if (!root)
        return nullptr;
    auto *box = qobject_cast<QBoxLayout *>(root);
    if (box && (!first || stackIndexOf(box, first) >= 0) && (!second || stackIndexOf(box, second) >= 0))
        return box;
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout *inner = stackHolding(root->itemAt(i)->layout(), first, second))
            return inner;
    return nullptr;
}

inline QRect sideGeometry(const QObject *side)
{
    if (const auto *widget = qobject_cast<const QWidget *>(side))
        return widget->geometry();
    return static_cast<const QLayout *>(side)->geometry();
}

// The horizontal gap from the end of `before` to the start of `after` once their
// stack is laid out at the least width it takes: what is left of the free space
// when the texts beside it are as short as they go (cut or wrapped). Either side
// may be a nested layout, or nullptr for the stack's start (`before`) or end
// (`after`). -1 when no one stack holds both.
inline int leastGap(const QObject *before, const QObject *after)
{
    const QObject *item = before ? before : after;
    if (!item)
        return -1;
    const auto *widget = qobject_cast<const QWidget *>(item);
    QWidget *owner = widget ? widget->parentWidget() : static_cast<const QLayout *>(item)->parentWidget();
    QBoxLayout *stack = owner ? stackHolding(owner->layout(), before, after) : nullptr;
    if (!stack)
        return -1;
    const QRect now = stack->geometry();
    stack->setGeometry(QRect(now.topLeft(), QSize(stack->minimumSize().width(), std::max(now.height(),
                                                                                         stack->minimumSize().height()))));
    const QRect inside = stack->contentsRect();
    const int start = before ? sideGeometry(before).x() + sideGeometry(before).width() : inside.x();
    const int end = after ? sideGeometry(after).x() : inside.x() + inside.width();
    return end - start;
}

// One place of a table of gaps: what stands there, the two sides and the gap they keep.
struct StackGapCase {
    const char *place;
    const QObject *before;
    const QObject *after;
    int gap;
};

} // namespace scryline::test
