#pragma once

#include "platform/SystemFacts.h"

#include <QStringList>

namespace scryline {

// The facts of this computer: hostname1 on the system bus (pretty name, chassis),
// the kernel's host name, the power supplies in sysfs and os-release(5). The file
// locations are parameters so that tests can feed their own.
class LinuxSystemFacts final : public SystemFacts {
public:
    explicit LinuxSystemFacts(QString powerSupplyRoot = QStringLiteral("/sys/class/power_supply"),
        QStringList osReleasePaths = {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")});

    std::optional<QString> prettyHostname() const override;
    QString hostName() const override;
    std::optional<QString> chassis() const override;
    std::vector<PowerSupply> powerSupplies() const override;
    std::optional<QByteArray> osRelease() const override;

private:
    QString m_powerSupplyRoot;
    QStringList m_osReleasePaths;
};

} // namespace scryline
