#pragma once

#include "account/DeviceIdentifying.h"
#include "platform/DeviceIdentifierStore.h"
#include "platform/SystemFacts.h"

#include <QString>

#include <memory>

namespace scryline {

// The identifier as the UTF-8 text of a private file (mode 0600), for sessions
// without a Secret Service.
class FileDeviceIdentifierStore final : public DeviceIdentifierStore {
public:
    // $XDG_DATA_HOME/scryline/device-identifier
    static QString defaultPath();

    explicit FileDeviceIdentifierStore(QString path = defaultPath());

    std::optional<QString> load() override;
    void save(const QString &identifier) override;

private:
    QString m_path;
};

// This computer's registration. The identifier is an upper-case UUID made on first
// use and then only ever read back; it lives in the Secret Service (service
// "com.vellmar.Scryline.device", account "identifier") with a copy in a private
// file, which alone serves a session that has no Secret Service at all. Whichever
// store first holds an identifier gives it to the other. A Secret Service that
// exists but cannot be used (locked, prompt dismissed) makes the registration
// unavailable rather than falling back, so the identifier never silently changes.
// Everything else is read anew on every call and has a fallback. Nothing here is
// logged.
class SystemDeviceIdentity final : public DeviceIdentifying {
public:
    static constexpr char service[] = "com.vellmar.Scryline.device";
    static constexpr char account[] = "identifier";

    SystemDeviceIdentity();
    SystemDeviceIdentity(std::shared_ptr<const SystemFacts> facts, std::shared_ptr<DeviceIdentifierStore> store);

    DeviceRegistration registration() override;

private:
    QString identifier();
    QString computerName() const;

    std::shared_ptr<const SystemFacts> m_facts;
    std::shared_ptr<DeviceIdentifierStore> m_store;
};

} // namespace scryline
