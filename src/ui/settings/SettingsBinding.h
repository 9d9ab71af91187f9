#pragma once

#include "model/AppSettings.h"
#include "ui/kit/Binding.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace scryline {

// A pane's hold on the settings it edits. Every write hands the host one whole
// value with exactly one field changed; right after it, whether the host applied or
// refused it, `synced` asks every control to show the stored settings again, so a
// refused change springs back at once and nothing echoes a second write. Changes
// the host reports from elsewhere arrive the same way. Main thread only.
class SettingsBinding : public QObject {
    Q_OBJECT

public:
    SettingsBinding(Binding<AppSettings> settings, Binding<std::optional<QString>> errorMessage,
                    QObject *parent = nullptr);

    AppSettings value() const { return m_settings.get(); }
    // Writes `edited` through the host once, then re-syncs.
    void write(const AppSettings &edited);

    // A binding to one field: reads it from the stored settings, writes it alone.
    template <typename T>
    Binding<T> field(T AppSettings::*member)
    {
        QPointer<SettingsBinding> self(this);
        return Binding<T>(
            [self, member] { return self ? self->value().*member : AppSettings::defaults().*member; },
            [self, member](const T &value) {
                if (!self)
                    return;
                AppSettings edited = self->value();
                if (edited.*member == value)
                    return;
                edited.*member = value;
                self->write(edited);
            },
            [self](QObject *context, std::function<void()> slot) {
                return self ? QObject::connect(self.data(), &SettingsBinding::synced, context, std::move(slot))
                            : QMetaObject::Connection();
            });
    }

    const Binding<std::optional<QString>> &errorMessage() const { return m_errorMessage; }
    std::optional<QString> errorText() const { return m_errorMessage.get(); }
    void setErrorMessage(const std::optional<QString> &message) { m_errorMessage.set(message); }

    // Writes made through this object, for tests and logs.
    int writes() const { return m_writes; }

signals:
    // Show the stored settings again.
    void synced();

private:
    Binding<AppSettings> m_settings;
    Binding<std::optional<QString>> m_errorMessage;
    int m_writes = 0;
    bool m_writing = false;
};

} // namespace scryline
