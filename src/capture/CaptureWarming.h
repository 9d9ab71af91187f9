#pragma once

#include <qcoro/qcorotask.h>

namespace scryline {

// Exercises the capture path before a capture is needed.
class CaptureWarming {
public:
    virtual ~CaptureWarming() = default;

    // Never fails and reports nothing; callers start it and do not wait for it.
    virtual QCoro::Task<void> warmUp() = 0;
};

} // namespace scryline
