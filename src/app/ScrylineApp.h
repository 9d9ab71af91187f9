#pragma once

namespace scryline {

// The program's entry: builds the application object and runs it.
int runScrylineApp(int argc, char **argv);

} // namespace scryline
