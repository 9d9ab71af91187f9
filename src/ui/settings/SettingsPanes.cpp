#include "ui/settings/SettingsPanes.h"

#include "ui/settings/GeneralPane.h"

#include <QWidget>

namespace scryline {

SettingsPanes SettingsPanes::standard()
{
    SettingsPanes panes;
    panes.add(SettingsDestination::general, [](const SettingsPaneContext &context, QWidget *parent) -> QWidget * {
        return new GeneralPane(context, parent);
    });
    return panes;
}

void SettingsPanes::add(SettingsDestination destination, Factory factory)
{
    m_factories[destination] = std::move(factory);
}

QWidget *SettingsPanes::make(SettingsDestination destination, const SettingsPaneContext &context, QWidget *parent) const
{
    const auto found = m_factories.find(destination);
    if (found != m_factories.end() && found->second) {
        if (QWidget *pane = found->second(context, parent))
            return pane;
    }
    auto *empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("emptyPane"));
    return empty;
}

} // namespace scryline
