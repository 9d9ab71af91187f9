#pragma once

#include "base/Cancellation.h"

namespace scryline {

// A token cancelled when the calling thread's event loop goes: first thing in the
// application object's destruction on its thread (while it is still whole), and at
// thread end elsewhere. A wait that the event loop ends registers on it, so that a
// task still waiting when the loop goes ends as cancelled, and frees what it holds,
// instead of staying suspended for good. Its callbacks run on that thread as the
// loop goes, where they may resume the waiting task directly.
CancelToken eventLoopEnd();

} // namespace scryline
