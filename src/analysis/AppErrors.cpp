#include "analysis/AppErrors.h"

#include "model/SystemServiceError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace scryline {

QString errorTypeName(const std::exception &error)
{
    if (const auto *systemError = dynamic_cast<const SystemServiceError *>(&error))
        return QString::fromLatin1(systemError->typeName());
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    // Template arguments could hold "::" too; none of our error types is a template.
    const qsizetype lastScope = name.lastIndexOf(QLatin1String("::"));
    if (lastScope >= 0)
        name = name.mid(lastScope + 2);
    return name;
}

QString userFacingMessage(const std::exception &error)
{
    // Scryline's error types keep their user-facing text as what().
    return QString::fromUtf8(error.what());
}

} // namespace scryline
