#pragma once

// The free space between two neighbours of a box layout, read off the laid-out
// widgets.

#include <QBoxLayout>
#include <QLayout>
#include <QWidget>

namespace scryline::test {

// The box layout, somewhere under `root`, that holds both widgets as its own items.
inline QBoxLayout *stackHolding(QLayout *root, const QWidget *first, const QWidget *second)
{
    if (!root)
        return nullptr;
    auto *box = qobject_cast<QBoxLayout *>(root);
    if (box && box->indexOf(first) >= 0 && box->indexOf(second) >= 0)
        return box;
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout *inner = stackHolding(root->itemAt(i)->layout(), first, second))
            return inner;
    return nullptr;
}

// The horizontal gap from the end of `before` to the start of `after` once their
// stack is laid out at the least width it takes: what is left of the free space
// when the texts beside it are as short as they go (cut or wrapped). -1 when no one
// stack holds both.
inline int leastGap(QWidget *before, QWidget *after)
{
    QBoxLayout *stack = stackHolding(before->parentWidget()->layout(), before, after);
    if (!stack)
        return -1;
    const QRect now = stack->geometry();
    stack->setGeometry(QRect(now.topLeft(), QSize(stack->minimumSize().width(), std::max(now.height(),
                                                                                         stack->minimumSize().height()))));
    return after->x() - (before->x() + before->width());
}

} // namespace scryline::test
