#include "ui/settings/SettingsBinding.h"

namespace scryline {

SettingsBinding::SettingsBinding(Binding<AppSettings> settings, Binding<std::optional<QString>> errorMessage,
                                 QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_errorMessage(std::move(errorMessage))
{
    m_settings.subscribe(this, [this] {
        // The host's own notice of a write made here comes before the re-sync below.
        if (!m_writing)
            emit synced();
    });
}

void SettingsBinding::write(const AppSettings &edited)
{
    ++m_writes;
    m_writing = true;
    m_settings.set(edited);
    m_writing = false;
    emit synced();
}

} // namespace scryline
