#include "app/ScrylineApp.h"

#include <malloc.h>

// The end-to-end tests and benchmarks run a copy of the program built from this file
// with SCRYLINE_TEST_HOST set: that copy takes the test hosts' switches.
#ifndef SCRYLINE_TEST_HOST
#define SCRYLINE_TEST_HOST 0
#endif

int main(int argc, char **argv)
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
#endif
    return scryline::runScrylineApp(argc, argv, SCRYLINE_TEST_HOST != 0);
}
