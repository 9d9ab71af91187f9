/*
 * Draws the stored shortcut as key caps and lets the user replace it by recording another. The
 * recorder's callbacks write to the two bindings, and sync() reads the stored shortcut and the
 * recorder's state back into the widgets, so what is on show follows the binding and not the keys
 * pressed. The strip measures and paints its caps with the same helper, which keeps its size hint
 * and its drawing in step.
 */
#include "ui/settings/ShortcutRow.h"

#include "ui/kit/KitButtons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/ShortcutText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace scryline {

namespace {

QFont capFont() { return kitFont(13, QFont::Medium, true); }
constexpr double capSpacing = 5;
constexpr double capPaddingH = 9;
constexpr double capPaddingV = 6;
constexpr double capMinWidth = 30;
constexpr double capRadius = 6;

} // namespace

KeyCapStrip::KeyCapStrip(QWidget *parent) : QWidget(parent)
{
    ensureKitAccessibility();
    setObjectName(QStringLiteral("shortcutKeyCaps"));
    setAccessibleName(QStringLiteral("Current shortcut"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyCapStrip::setHotKey(const HotKey &hotKey)
{
    const QStringList caps = shortcutCaps(hotKey);
    if (caps == m_caps)
        return;
    m_caps = caps;
    m_spoken = spokenShortcut(hotKey);
    // The size policy is fixed, so the layout has to ask for the hint again or the strip keeps the
    // old caps' width.
    updateGeometry();
    update();
}

QSizeF KeyCapStrip::capSize(const QString &cap) const
{
    const QFontMetricsF metrics(capFont());
    return {std::max(capMinWidth, std::ceil(metrics.horizontalAdvance(cap)) + 2 * capPaddingH),
            std::ceil(metrics.height()) + 2 * capPaddingV};
}

QSize KeyCapStrip::sizeHint() const
{
    double width = 0;
    double height = capSize(QStringLiteral("E")).height();
    for (const QString &cap : m_caps)
        width += capSize(cap).width();
    // Gaps lie only between caps: widths 30, 30 and 50 make 110 + 10 = 120, and 121 is returned.
    // With no caps the count is held at 0, not -1, and the height still comes from the "E" cap.
    width += capSpacing * std::max<qsizetype>(m_caps.size() - 1, 0);
    return {int(std::ceil(width)) + 1, int(std::ceil(height)) + 1};
}

void KeyCapStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(capFont());
    // Caps start half a unit in from the left and top; the extra 1 in sizeHint() covers this
    // offset and leaves the same margin at the far edges.
    double x = 0.5;
    for (const QString &cap : m_caps) {
        const QSizeF size = capSize(cap);
        const QRectF rect(x, 0.5, size.width(), size.height());
        const QPainterPath shape = continuousRoundedRect(rect, capRadius);
        painter.fillPath(shape, kitColor(this, ScrylineTheme::Role::surfaceWindow));
        strokeCentred(painter, shape, kitColor(this, ScrylineTheme::Role::surfaceControlBorder));
        painter.setPen(kitColor(this, ScrylineTheme::Role::textPrimary));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, cap);
        x += size.width() + capSpacing;
    }
}

ShortcutRow::ShortcutRow(Binding<HotKey> hotKey, Binding<std::optional<QString>> errorMessage,
                         HotKeyRecorder::Services recorder, QWidget *parent)
    : QWidget(parent), m_hotKey(std::move(hotKey)), m_errorMessage(std::move(errorMessage)),
      m_recorder(new HotKeyRecorder(std::move(recorder), this))
{
    auto *control = new QWidget;
    auto *controlLayout = new QHBoxLayout(control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(12);
    m_caps = new KeyCapStrip;
    m_button = new SecondaryButton(QStringLiteral("Record"), QStringLiteral("recordShortcut"), std::nullopt, true,
                                   [this] { record(); });
    controlLayout->addWidget(m_caps);
    controlLayout->addWidget(m_button);

    m_row = new SettingsRow(QStringLiteral("Keyboard shortcut"), QString::fromLatin1(idleHelper), QString(), control);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);

    connect(m_recorder, &HotKeyRecorder::isRecordingChanged, this, &ShortcutRow::sync);
    m_hotKey.subscribe(this, [this] { sync(); });
    // Fills the caps, which start empty; it needs the strip, button and row built above.
    sync();
}

void ShortcutRow::record()
{
    QPointer<ShortcutRow> self(this);
    m_recorder->begin(
        [self](const HotKey &recorded) {
            if (!self)
                return;
            // The caption is cleared before the write, so a refusal the host puts
            // there stays in view.
            self->m_errorMessage.set(std::nullopt);
            self->m_hotKey.set(recorded);
            // The write can run host code that removes this row, so the pointer is tested again
            // before use.
            if (self)
                self->sync();
        },
        [self](const QString &message) {
            if (self)
                self->m_errorMessage.set(message);
        });
}

void ShortcutRow::sync()
{
    const bool recording = m_recorder->isRecording();
    m_caps->setHotKey(m_hotKey.get());
    m_button->setText(recording ? QStringLiteral("Press keys\u2026") : QStringLiteral("Record"));
    m_button->updateGeometry();
    // The helper label can be null, in which case only the caps and button change.
    if (m_row->helperText())
        m_row->helperText()->setText(QString::fromLatin1(recording ? recordingHelper : idleHelper));
}

} // namespace scryline
