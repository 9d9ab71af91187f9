#include "base/Allocator.h"

#include <malloc.h>

namespace scryline {

void configureProcessAllocator()
{
#ifdef __GLIBC__
    // A run's screen frames, their copies and the recogniser's pages are megabytes
    // each, made on several threads. Left to itself, glibc raises its mmap threshold to
    // the largest block freed so far, after which such buffers come from the arenas of
    // whichever thread made them and stay resident once freed: the idle application
    // held about 100 MB more after a few analyses. Fixed thresholds hand every block
    // of a megabyte or more back to the system when it is freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // By default every thread that allocates while the others hold their arenas gets
    // one of its own, up to eight per core. The recognition engines are made on one
    // thread and grow on another, and each capture spreads their blocks over whichever
    // arenas its threads got: what a run leaves free is scattered over four or five
    // heaps, in holes between blocks still in use, and a run's peak depended on that
    // scattering (measured: 127 to 157 MB for the same capture). Two arenas keep the
    // holes few enough to be reused by the next run, at no measurable cost in speed
    // for three recognition threads.
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace scryline
