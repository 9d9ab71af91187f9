#pragma once

namespace scryline {

// Sets up the process's memory allocator for how this application uses memory: a
// few multi-megabyte buffers per capture and three recognition threads that make and
// free many small blocks. Called first thing in main(), before any thread starts.
void configureProcessAllocator();

} // namespace scryline
