#include "app/ScrylineApp.h"

#include "base/Allocator.h"

// The end-to-end tests and benchmarks run a copy of the program built from this file
// with SCRYLINE_TEST_HOST set: that copy takes the test hosts' switches.
#ifndef SCRYLINE_TEST_HOST
#define SCRYLINE_TEST_HOST 0
#endif

int main(int argc, char **argv)
{
    scryline::configureProcessAllocator();
    return scryline::runScrylineApp(argc, argv, SCRYLINE_TEST_HOST != 0);
}
