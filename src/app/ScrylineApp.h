#pragma once

namespace scryline {

// The program's entry: builds the application object and runs it. Only the test
// hosts' copy of the program takes their switches (and only in a build with the
// testing hooks); the program a build installs ignores them.
int runScrylineApp(int argc, char **argv, bool takesTestHostSwitches = false);

} // namespace scryline
