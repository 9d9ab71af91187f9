#pragma once

#include <qcoro/qcorotask.h>

namespace scryline {

// Exercises the capture path before a capture is needed.
class CaptureWarming {
public:
    virtual ~CaptureWarming() = default;

    // Never fails and reports nothing; callers start it and do not wait for it.
    virtual QCoro::Task<void> warmUp() = 0;

    // Readies the capture path again after a capture gave back what it read into.
    // Unlike warmUp(), never skipped for coming soon after another: each capture gives
    // its memory back, and the next one would otherwise pay for it while the user
    // waits. Never fails; callers start it and do not wait for it.
    virtual QCoro::Task<void> readyAgain() = 0;
};

} // namespace scryline
