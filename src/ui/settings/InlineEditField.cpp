#include "ui/settings/InlineEditField.h"

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace scryline {

namespace {

// The prefix is decoration: the text field alone is read to assistive technologies.
class PrefixText final : public KitText {
public:
    PrefixText(const QString &text, const QFont &font, QWidget *parent)
        : KitText(text, font, ScrylineTheme::Role::textTertiary, Lines::one, parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool kitAccessibleHidden() const override { return true; }
};

bool isEndingKey(const QKeyEvent *event)
{
    const int key = event->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

// What a screen reader meets in the field: an editable text named by the owner's
// label, described by its hint, whose value is the owner's status in words ("Taken",
// "Saved"). The text itself is read and edited through the text interfaces.
class InlineEditAccessible final : public QAccessibleWidget,
                                   public QAccessibleTextInterface,
                                   public QAccessibleEditableTextInterface {
public:
    InlineEditAccessible(QLineEdit *line, const InlineEditField *field)
        : QAccessibleWidget(line, QAccessible::EditableText), m_field(field)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return m_field ? m_field->spokenValue() : QString();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !line()->isReadOnly();
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    // Text. Every offset comes from a client on the session bus and may be any
    // number: each is clamped into the text, and a range put in order, before use;
    // an end of -1 is the end of the text.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && line()->hasSelectedText()) {
            *start = line()->selectionStart();
            *end = line()->selectionEnd();
        }
    }
    int selectionCount() const override { return line()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            line()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return; // the field holds one selection at most
        const TextOffsetRange range = clampedTextRange(start, end, characterCount());
        line()->setSelection(range.start, range.end - range.start);
    }
    int cursorPosition() const override { return line()->cursorPosition(); }
    void setCursorPosition(int position) override
    {
        line()->setCursorPosition(clampedTextOffset(position, characterCount()));
    }
    QString text(int start, int end) const override
    {
        const TextOffsetRange range = clampedTextRange(start, end, characterCount());
        return line()->text().mid(range.start, range.end - range.start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                             int *end) const override
    {
        return QAccessibleTextInterface::textBeforeOffset(boundaryOffset(offset), boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                            int *end) const override
    {
        return QAccessibleTextInterface::textAfterOffset(boundaryOffset(offset), boundary, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        offset = boundaryOffset(offset);
        // Qt's reader never returns for a word, sentence, line or paragraph asked at
        // the very end of the text (it seeks the item's end past the end): the item
        // there is the one the last character belongs to.
        const int length = characterCount();
        if (offset == length && length > 0 && boundary != QAccessible::CharBoundary
            && boundary != QAccessible::NoBoundary)
            offset = length - 1;
        return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
    }
    int characterCount() const override { return int(line()->text().size()); }
    QRect characterRect(int offset) const override
    {
        // The field grows with its text and never scrolls it: a character stands
        // where the advance of the text before it ends, measured from the cursor.
        const QString text = line()->text();
        offset = clampedTextOffset(offset, int(text.size()));
        const QFontMetricsF metrics(line()->font());
        const QRect cursor = line()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const double cursorX = cursor.center().x();
        const double before = metrics.horizontalAdvance(text.left(line()->cursorPosition()));
        const double x = cursorX - before + metrics.horizontalAdvance(text.left(offset));
        const double width = metrics.horizontalAdvance(text.mid(offset, 1));
        const QRect local(int(std::floor(x)), cursor.y(), int(std::ceil(width)), cursor.height());
        return QRect(line()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return line()->cursorPositionAt(line()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = clampedTextOffset(offset, characterCount());
        return {};
    }

    // Editable text.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        if (line()->isReadOnly())
            return;
        QString edited = line()->text();
        const TextOffsetRange range = clampedTextRange(start, end, int(edited.size()));
        edited.replace(range.start, range.end - range.start, text);
        line()->setText(edited);
        line()->setCursorPosition(range.start + int(text.size()));
    }

private:
    QLineEdit *line() const { return static_cast<QLineEdit *>(widget()); }
    // The boundary readers take -1 for the end of the text.
    int boundaryOffset(int offset) const { return clampedTextEnd(offset, characterCount()); }

    QPointer<const InlineEditField> m_field;
};

QAccessibleInterface *inlineEditFactory(const QString &className, QObject *object)
{
    auto *line = qobject_cast<detail::InlineEditLine *>(object);
    if (!line || className != QLatin1String(detail::InlineEditLine::staticMetaObject.className()))
        return nullptr;
    return new InlineEditAccessible(line, qobject_cast<InlineEditField *>(line->parentWidget()));
}

} // namespace

namespace detail {

InlineEditLine::InlineEditLine(InlineEditField *field, int minimumWidth)
    : QLineEdit(field), m_field(field), m_minimumWidth(minimumWidth)
{
    setFrame(false);
    setPlaceholderText(QString());
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
}

QSize InlineEditLine::sizeHint() const
{
    // As wide as the text (plus the cursor's room), never narrower than the minimum.
    const QFontMetricsF metrics(font());
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(text()))) + 4;
    return {std::max(m_minimumWidth, textWidth), QLineEdit::sizeHint().height()};
}

QSize InlineEditLine::minimumSizeHint() const
{
    return {m_minimumWidth, QLineEdit::minimumSizeHint().height()};
}

bool InlineEditLine::event(QEvent *event)
{
    // Return and Escape belong to the field even where a window or a dialog has
    // shortcuts or default buttons for them.
    if (event->type() == QEvent::ShortcutOverride && isEndingKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void InlineEditLine::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        m_field->submit();
        return;
    case Qt::Key_Escape:
        event->accept();
        m_field->revert();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void InlineEditLine::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_field->focusGained();
}

void InlineEditLine::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_field->focusLost(event->reason());
}

} // namespace detail

InlineEditField::InlineEditField(Binding<QString> text, Binding<bool> focused, std::optional<QString> prefix,
                                 QFont font, ScrylineTheme::Role foreground, int minimumWidth, QString identifier,
                                 QString label, QString hint, QString spokenValue, bool isError,
                                 std::function<void(const QString &)> onEdit,
                                 std::function<void(const QString &)> onCommit,
                                 std::function<void(const QString &)> onRevert, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_focused(std::move(focused))
    , m_foreground(foreground)
    , m_onEdit(std::move(onEdit))
    , m_onCommit(std::move(onCommit))
    , m_onRevert(std::move(onRevert))
    , m_spokenValue(std::move(spokenValue))
    , m_isError(isError)
{
    static const bool accessible = [] {
        QAccessible::installFactory(inlineEditFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(chromeInset, chromeVerticalInset, chromeInset, chromeVerticalInset);
    row->setSpacing(1);
    if (prefix) {
        m_prefix = new PrefixText(*prefix, font, this);
        m_prefix->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(m_prefix, 0, Qt::AlignVCenter);
    }
    m_line = new detail::InlineEditLine(this, minimumWidth);
    m_line->setFont(font);
    m_line->setText(m_text.get());
    m_line->setObjectName(identifier);
    m_line->setAccessibleName(label);
    m_line->setAccessibleDescription(hint);
    row->addWidget(m_line, 0, Qt::AlignVCenter);
    applyColors();

    connect(m_line, &QLineEdit::textChanged, this, &InlineEditField::textEdited);
    m_text.subscribe(this, [this] { followOwnerText(); });
    m_focused.subscribe(this, [this] { followOwnerFocus(); });
}

InlineEditField::Chrome InlineEditField::chrome() const
{
    const bool focused = m_phase == Phase::editing;
    if (focused)
        return m_isError ? Chrome::focusedError : Chrome::focused;
    if (m_isError)
        return Chrome::error;
    return m_hovering ? Chrome::hover : Chrome::none;
}

void InlineEditField::setError(bool isError)
{
    if (isError == m_isError)
        return;
    m_isError = isError;
    update();
}

void InlineEditField::setSpokenValue(const QString &value)
{
    if (value == m_spokenValue)
        return;
    m_spokenValue = value;
    QAccessibleValueChangeEvent change(m_line, value);
    QAccessible::updateAccessibility(&change);
}

// MARK: The edit's ending

void InlineEditField::submit()
{
    // Only an open edit ends: a second Return or an Escape after it finds none.
    if (m_phase != Phase::editing)
        return;
    m_phase = Phase::submitting;
    if (m_onCommit)
        m_onCommit(m_line->text());
    setFocusedFlag(false);
    m_line->clearFocus();
    update();
}

void InlineEditField::revert()
{
    if (m_phase != Phase::editing)
        return;
    m_phase = Phase::reverting;
    const QString abandoned = m_line->text();
    if (m_onRevert)
        m_onRevert(abandoned);
    setFocusedFlag(false);
    m_line->clearFocus();
    update();
}

void InlineEditField::focusGained()
{
    // Coming back from another window or a popup resumes the open edit; any other
    // focus starts a new one. Either way no earlier Return or Escape is pending.
    m_phase = Phase::editing;
    setFocusedFlag(true);
    update();
}

void InlineEditField::focusLost(Qt::FocusReason reason)
{
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        // The window stays on this field; the edit goes on when the user returns.
        return;
    }
    const Phase was = m_phase;
    m_phase = Phase::notFocused;
    setFocusedFlag(false);
    update();
    if (was == Phase::editing && m_onCommit)
        m_onCommit(m_line->text());
}

void InlineEditField::textEdited(const QString &text)
{
    if (m_text.get() != text)
        m_text.set(text);
    if (m_phase == Phase::editing && m_onEdit)
        m_onEdit(text);
}

void InlineEditField::followOwnerText()
{
    const QString value = m_text.get();
    if (m_line->text() != value)
        m_line->setText(value);
}

void InlineEditField::followOwnerFocus()
{
    const bool wanted = m_focused.get();
    if (!wanted) {
        const bool hadFocus = m_line->hasFocus();
        // Also forgets the field as its window's focus, so that the window's return
        // does not reopen the edit.
        m_line->clearFocus();
        if (!hadFocus && m_phase == Phase::editing)
            focusLost(Qt::OtherFocusReason);
    } else if (!m_line->hasFocus() && m_phase != Phase::editing) {
        m_line->setFocus(Qt::OtherFocusReason);
    }
}

void InlineEditField::setFocusedFlag(bool focused)
{
    if (m_focused.get() != focused)
        m_focused.set(focused);
}

// MARK: Look

void InlineEditField::applyColors()
{
    if (m_applyingColors)
        return;
    m_applyingColors = true;
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    const QColor foreground = kitColor(this, m_foreground);
    palette.setColor(QPalette::Text, foreground);
    palette.setColor(QPalette::WindowText, foreground);
    m_line->setPalette(palette);
    m_applyingColors = false;
}

void InlineEditField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange
        || event->type() == QEvent::ApplicationPaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void InlineEditField::paintEvent(QPaintEvent *)
{
    const Chrome look = chrome();
    if (look == Chrome::none)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (look == Chrome::hover) {
        painter.fillPath(continuousRoundedRect(area, hoverCornerRadius),
                         kitColor(this, ScrylineTheme::Role::surfaceControlHover));
        return;
    }
    const QPainterPath well = continuousRoundedRect(area, focusCornerRadius);
    if (look == Chrome::focused || look == Chrome::focusedError)
        painter.fillPath(well, kitColor(this, ScrylineTheme::Role::surfaceWindow));
    const bool error = look == Chrome::error || look == Chrome::focusedError;
    strokeCentred(painter, well,
                  kitColor(this, error ? ScrylineTheme::Role::destructiveBorder : ScrylineTheme::Role::surfaceControlBorder));
}

void InlineEditField::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void InlineEditField::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void InlineEditField::mousePressEvent(QMouseEvent *event)
{
    // The padding around the text belongs to the field.
    m_line->setFocus(Qt::MouseFocusReason);
    event->accept();
}

} // namespace scryline
