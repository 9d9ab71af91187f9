/*
 * Maps each destination to a factory that builds its pane from the host's context. standard()
 * fills the table, copying into each pane's inputs what it needs and wrapping model calls in
 * closures; make() looks the factory up and falls back to an empty page. The closures hold the
 * model through a QPointer, so they do nothing, or report false, once it is gone.
 */
#include "ui/settings/SettingsPanes.h"

#include "analysis/AppModel.h"
#include "overlay/AccessibleAnnouncer.h"
#include "ui/settings/AccountPane.h"
#include "ui/settings/CapturePane.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/OutputPane.h"
#include "ui/settings/SettingsAttention.h"

#include <QWidget>

namespace scryline {

SettingsPanes SettingsPanes::standard(HotKeyRecorder::Services recorder)
{
    SettingsPanes panes;
    panes.add(SettingsDestination::general, [](const SettingsPaneContext &context, QWidget *parent) -> QWidget * {
        return new GeneralPane(context, parent);
    });
    panes.add(SettingsDestination::capture, [recorder](const SettingsPaneContext &context, QWidget *parent) -> QWidget * {
        CapturePane::Inputs inputs;
        inputs.settings = context.settings;
        inputs.errorMessage = context.errorMessage;
        inputs.showsAdvanced = context.showsAdvanced;
        inputs.highlightCustomPrompt = context.attention
            && context.attention->highlights(SettingsAttentionTarget::customPrompt);
        // Each build works on its own copy, so the suspend hook added below stays with this pane
        // and never reaches the table's recorder. A hook supplied by the caller takes precedence
        // over the model's.
        inputs.recorder = recorder;
        if (!inputs.recorder.suspendCaptureShortcut && context.model) {
            QPointer<AppModel> model(context.model);
            inputs.recorder.suspendCaptureShortcut = [model](bool suspended) {
                if (model)
                    model->setCaptureShortcutSuspended(suspended);
            };
        }
        auto *pane = new CapturePane(std::move(inputs), parent);
        if (context.attention) {
            QPointer<CapturePane> target(pane);
            SettingsAttention *attention = context.attention;
            // The initial highlight was set in the inputs above; this carries later changes. With
            // the pane as context the connection ends with it, and the raw attention pointer is
            // valid in the slot because it is the sender.
            QObject::connect(attention, &SettingsAttention::changed, pane, [target, attention] {
                if (target)
                    target->setHighlightCustomPrompt(attention->highlights(SettingsAttentionTarget::customPrompt),
                                                     attention->lastAnimation());
            });
        }
        return pane;
    });
    panes.add(SettingsDestination::account, [](const SettingsPaneContext &context, QWidget *parent) -> QWidget * {
        // Returning null makes make() show the empty page, since this pane cannot be built without
        // the model's authentication.
        if (!context.model)
            return nullptr;
        // Spoken as the overlays speak; kept for the life of the process.
        static Announcer *const announcer = new AccessibleAnnouncer;
        return new AccountPane(context.model->authentication(), *announcer, *context.clock, parent);
    });
    panes.add(SettingsDestination::output, [](const SettingsPaneContext &context, QWidget *parent) -> QWidget * {
        OutputPane::Inputs inputs;
        inputs.settings = context.settings;
        inputs.errorMessage = context.errorMessage;
        if (context.model) {
            QPointer<AppModel> model(context.model);
            inputs.setCopyNotificationsEnabled = [model](bool enabled) -> QCoro::Task<bool> {
                if (!model)
                    co_return false;
                // The captured model is used only before the co_await. Captures belong to the
                // closure, not to the coroutine frame, so reading them after a suspension would
                // require the closure to be still alive.
                QCoro::Task<bool> request = model->setCopyNotificationsEnabled(enabled);
                co_return co_await std::move(request);
            };
        }
        return new OutputPane(std::move(inputs), parent);
    });
    return panes;
}

void SettingsPanes::add(SettingsDestination destination, Factory factory)
{
    // A second add() for the same destination replaces the first factory.
    m_factories[destination] = std::move(factory);
}

QWidget *SettingsPanes::make(SettingsDestination destination, const SettingsPaneContext &context, QWidget *parent) const
{
    const auto found = m_factories.find(destination);
    // A missing entry, an empty function and a factory that returns null all end at the empty
    // page, so the caller always gets a widget.
    if (found != m_factories.end() && found->second) {
        if (QWidget *pane = found->second(context, parent))
            return pane;
    }
    auto *empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("emptyPane"));
    return empty;
}

} // namespace scryline
