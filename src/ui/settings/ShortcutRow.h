#pragma once

#include "model/HotKey.h"
#include "ui/kit/Binding.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/settings/HotKeyRecorder.h"

#include <QWidget>

#include <optional>

namespace scryline {

class SecondaryButton;
class SettingsRow;

// The current shortcut as a strip of key caps; one element to assistive
// technologies: "Current shortcut", read as the names with spaces.
class KeyCapStrip : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit KeyCapStrip(QWidget *parent = nullptr);

    void setHotKey(const HotKey &hotKey);
    QStringList caps() const { return m_caps; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    QString kitAccessibleValue() const override { return m_spoken; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF capSize(const QString &cap) const;

    QStringList m_caps;
    QString m_spoken;
};

// The keyboard shortcut row of the Trigger group: the key caps and the Record
// button. A recorded shortcut is written through `hotKey`; a press that cannot be a
// shortcut sets the caption through `errorMessage`. Removing the row ends a
// recording.
class ShortcutRow : public QWidget {
    Q_OBJECT
public:
    static constexpr char idleHelper[] = "One modifier or more, plus a letter or number";
    static constexpr char recordingHelper[] = "Press the combination, or Esc to cancel";

    ShortcutRow(Binding<HotKey> hotKey, Binding<std::optional<QString>> errorMessage,
                HotKeyRecorder::Services recorder, QWidget *parent = nullptr);

    HotKeyRecorder *recorder() const { return m_recorder; }
    KeyCapStrip *keyCaps() const { return m_caps; }
    SecondaryButton *recordButton() const { return m_button; }
    SettingsRow *row() const { return m_row; }
    // Shows the stored shortcut and the recorder's state again.
    void sync();

private:
    void record();

    Binding<HotKey> m_hotKey;
    Binding<std::optional<QString>> m_errorMessage;
    HotKeyRecorder *m_recorder;
    KeyCapStrip *m_caps;
    SecondaryButton *m_button;
    SettingsRow *m_row;
};

} // namespace scryline
