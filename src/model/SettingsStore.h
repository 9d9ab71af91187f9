#pragma once

#include "model/AppSettings.h"
#include "model/DefaultsStoring.h"
#include "model/SettingsStoring.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace scryline {

// The settings as one JSON value under "Scryline.native.settings.v10" in a
// defaults domain, with the values of older versions migrated on load. load() gives
// the value exactly as it was stored (or upgraded): a file edited by hand may hold a
// number out of its range, and each reader of a bounded field applies the bound
// where it uses the value (AppSettings::normalized()), so a load changes nothing
// stored and a save writes back what was loaded.
class SettingsStore final : public SettingsStoring {
public:
    explicit SettingsStore(std::shared_ptr<DefaultsStoring> defaults);

    AppSettings load() override;
    void save(const AppSettings &settings) override;
    void reset() override;

private:
    // save(), reporting whether the value reached the storage.
    bool write(const AppSettings &settings);

    std::shared_ptr<DefaultsStoring> m_defaults;
    const QString m_key;
    // Versions 9 down to 2, newest first.
    const QStringList m_legacyKeys;
    // Version 1, whose record had a shape of its own.
    const QString m_legacyKey;
    const int m_version;
};

} // namespace scryline
