#pragma once

namespace scryline {

// Has the text recogniser ready before a run needs it, without holding more of it
// than an idle application should. Both calls return at once; the work happens in
// the background and never fails visibly (a recogniser that cannot start is reported
// by the run that needs it).
class TextRecognitionWarming {
public:
    virtual ~TextRecognitionWarming() = default;

    // Runs that read text may come at any moment (a trigger is armed) or not: while
    // they may, a part of the recogniser is kept ready.
    virtual void setStandby(bool standby) = 0;
    // A run that reads text is about to start: everything it can use is readied now,
    // while the frame is grabbed.
    virtual void warmUp() = 0;
};

} // namespace scryline
