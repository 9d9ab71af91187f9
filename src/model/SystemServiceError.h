#pragma once

#include <stdexcept>

namespace scryline {

// A system facility refused an operation of a system service (launch at login,
// relaunch). what() is a description for the user (a pane may show it as a
// caption); it is never logged. Failure log lines carry typeName() instead.
class SystemServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char *typeName() const noexcept = 0;
};

} // namespace scryline
