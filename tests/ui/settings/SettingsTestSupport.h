#pragma once

#include "model/AppSettings.h"
#include "ui/kit/Binding.h"
#include "ui/settings/KeyboardLayoutReading.h"
#include "support/FakeEventSound.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace scryline::test {

// A host of stored settings that may refuse writes the way the model does: the
// stored value stays and the caption gets the refusal's text.
class FakeSettingsHost {
public:
    KitStateSignal signal;
    AppSettings stored = AppSettings::defaults();
    std::optional<QString> caption;
    // Returns a refusal text for a write it refuses.
    std::function<std::optional<QString>(const AppSettings &)> refuse;
    int writes = 0;

    Binding<AppSettings> settings()
    {
        return Binding<AppSettings>(
                   [this] { return stored; },
                   [this](const AppSettings &edited) {
                       ++writes;
                       if (refuse) {
                           if (const std::optional<QString> why = refuse(edited)) {
                               caption = why;
                               return;
                           }
                       }
                       stored = edited;
                       caption.reset();
                       emit signal.changed();
                   })
            .notifiedBy(&signal, &KitStateSignal::changed);
    }
    Binding<std::optional<QString>> errorMessage()
    {
        return Binding<std::optional<QString>>([this] { return caption; },
                                               [this](const std::optional<QString> &text) { caption = text; });
    }
    // A change made elsewhere (the popover, pausing).
    void changeElsewhere(const AppSettings &settings)
    {
        stored = settings;
        emit signal.changed();
    }
};

// A US layout for the keys the tests press: keycode → unshifted key symbol.
class FakeKeyboardLayout final : public KeyboardLayoutReading {
public:
    std::map<quint32, quint32> keys;
    std::optional<quint32> unshiftedKeysym(quint32 keycode) const override
    {
        const auto found = keys.find(keycode);
        return found == keys.end() ? std::nullopt : std::optional<quint32>(found->second);
    }
};

} // namespace scryline::test
