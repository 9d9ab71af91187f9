/*
 * Keeps what the desktop reports apart from what the environment pins, and merges the two each
 * time a motion or transparency preference is read. A pinned value wins; the desktop's is still
 * stored beneath it and takes effect if the pin goes away. Changes to these two flags are
 * announced by comparing the merged values before and after, so listeners hear of effective
 * changes only. The colour scheme has no override and is signalled directly.
 */
#include "ui/kit/DesktopPreferences.h"

#include <QCoreApplication>

namespace scryline {

namespace {

// Returns 1 or 0 for a recognised value and -1 for no override. Case and surrounding spaces do not
// matter, so " TRUE " gives 1.
int readOverride(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return -1;
    const QString value = qEnvironmentVariable(name).trimmed().toLower();
    if (value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes"))
        return 1;
    if (value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("no"))
        return 0;
    return -1; // an unreadable value overrides nothing
}

} // namespace

DesktopPreferences &DesktopPreferences::shared()
{
    // Lives as long as the process: views of any lifetime may read it.
    static DesktopPreferences *instance = new DesktopPreferences;
    return *instance;
}

DesktopPreferences::DesktopPreferences()
{
    m_overrideReduceMotion = readOverride(reduceMotionVariable);
    m_overrideReduceTransparency = readOverride(reduceTransparencyVariable);
}

bool DesktopPreferences::reduceMotion() const
{
    return m_overrideReduceMotion >= 0 ? m_overrideReduceMotion == 1 : m_desktopReduceMotion;
}

bool DesktopPreferences::reduceTransparency() const
{
    return m_overrideReduceTransparency >= 0 ? m_overrideReduceTransparency == 1 : m_desktopReduceTransparency;
}

void DesktopPreferences::setDesktopValues(bool reduceMotionValue, bool reduceTransparencyValue)
{
    // The merged values are captured before the fields change. With Reduce Motion pinned to 1, a
    // desktop change from false to true leaves reduceMotion() true and emits nothing.
    const bool oldMotion = reduceMotion();
    const bool oldTransparency = reduceTransparency();
    m_desktopReduceMotion = reduceMotionValue;
    m_desktopReduceTransparency = reduceTransparencyValue;
    // Both fields are stored before either signal goes out, so a slot that reads the other
    // preference gets its new value.
    publish(oldMotion, oldTransparency);
}

void DesktopPreferences::setDesktopReduceMotion(bool value)
{
    // Passes on the stored desktop value, not reduceTransparency(): the merged value would write a
    // pin into the desktop's field, where it would outlast the override.
    setDesktopValues(value, m_desktopReduceTransparency);
}

void DesktopPreferences::setDesktopReduceTransparency(bool value)
{
    setDesktopValues(m_desktopReduceMotion, value);
}

void DesktopPreferences::setDesktopAppearance(ScrylineAppearance appearance)
{
    if (appearance == m_desktopAppearance)
        return;
    m_desktopAppearance = appearance;
    emit desktopAppearanceChanged(appearance);
}

void DesktopPreferences::reloadOverrides()
{
    const bool oldMotion = reduceMotion();
    const bool oldTransparency = reduceTransparency();
    m_overrideReduceMotion = readOverride(reduceMotionVariable);
    m_overrideReduceTransparency = readOverride(reduceTransparencyVariable);
    publish(oldMotion, oldTransparency);
}

void DesktopPreferences::publish(bool oldMotion, bool oldTransparency)
{
    if (reduceMotion() != oldMotion)
        emit reduceMotionChanged(reduceMotion());
    if (reduceTransparency() != oldTransparency)
        emit reduceTransparencyChanged(reduceTransparency());
}

} // namespace scryline
