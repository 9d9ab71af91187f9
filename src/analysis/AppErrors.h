#pragma once

#include <QString>

#include <exception>

namespace scryline {

// The unqualified name of the error's dynamic type ("ScrylineError", "TriggerError"),
// the only part of an error that log lines carry.
QString errorTypeName(const std::exception &error);

// The error's text for the user: the message of Scryline's own errors, the
// description of any other.
QString userFacingMessage(const std::exception &error);

} // namespace scryline
