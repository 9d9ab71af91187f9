#include "ui/kit/StackSpacer.h"

#include <QBoxLayout>
#include <QSpacerItem>

#include <algorithm>

namespace scryline {

void addStackSpacer(QBoxLayout *stack, int minimum, int stretch)
{
    const int spacing = std::max(0, stack->spacing());
    // One spacing of the stack goes in between the spacer's neighbours anyway.
    const int length = int(StackSpacer{double(spacing), double(minimum)}.beforeEnd());
    // Neither policy shrinks: a spacer item that may shrink has no minimum length.
    const QSizePolicy::Policy growth = stretch > 0 ? QSizePolicy::MinimumExpanding : QSizePolicy::Minimum;
    const bool horizontal = stack->direction() == QBoxLayout::LeftToRight || stack->direction() == QBoxLayout::RightToLeft;
    stack->addSpacerItem(horizontal ? new QSpacerItem(length, 0, growth, QSizePolicy::Minimum)
                                    : new QSpacerItem(0, length, QSizePolicy::Minimum, growth));
    stack->setStretch(stack->count() - 1, stretch);
}

} // namespace scryline
