#pragma once

#include "ui/kit/Binding.h"
#include "ui/kit/ScrylineTheme.h"

#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace scryline { class KitText; }

namespace scryline {

class InlineEditField;

namespace detail {
// The text field inside an InlineEditField: it hands Return, Escape and every
// change of focus to its field instead of acting on them itself.
class InlineEditLine final : public QLineEdit {
    Q_OBJECT
public:
    InlineEditLine(InlineEditField *field, int minimumWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    InlineEditField *m_field;
    int m_minimumWidth;
};
} // namespace detail

// A single-line field that edits a value in place: bare text at rest, a soft fill
// under the pointer, a small outlined well while focused, a destructive outline
// while the owner reports an error. It forwards each edit while focused, and ends
// every edit exactly once: Return commits, Escape reverts, any other loss of focus
// commits. Focus that leaves for another window or a popup ends nothing: the edit
// stays open until the field has the focus back and is then left.
//
// The owner keeps the text and the focus flag; the field reads and writes both
// through their bindings, and clearing the focus flag takes the focus away (and so
// commits).
class InlineEditField final : public QWidget {
    Q_OBJECT
public:
    // Which part of an edit the field is in.
    enum class Phase {
        notFocused,
        editing,    // focused; edits are forwarded
        submitting, // Return was handled; the loss of focus that follows ends nothing
        reverting,  // Escape was handled; likewise
    };
    enum class Chrome { none, hover, focused, error, focusedError };

    static constexpr int chromeInset = 6;
    static constexpr int chromeVerticalInset = 3;
    static constexpr double hoverCornerRadius = 6;
    static constexpr double focusCornerRadius = 8;

    InlineEditField(Binding<QString> text, Binding<bool> focused, std::optional<QString> prefix, QFont font,
                    ScrylineTheme::Role foreground, int minimumWidth, QString identifier, QString label, QString hint,
                    QString spokenValue, bool isError, std::function<void(const QString &)> onEdit,
                    std::function<void(const QString &)> onCommit, std::function<void(const QString &)> onRevert,
                    QWidget *parent = nullptr);

    Phase phase() const { return m_phase; }
    Chrome chrome() const;
    bool isHovering() const { return m_hovering; }
    bool isError() const { return m_isError; }
    QString spokenValue() const { return m_spokenValue; }
    QLineEdit *lineEdit() const { return m_line; }
    // The prefix label; null without a prefix.
    KitText *prefixLabel() const { return m_prefix; }

    void setError(bool isError);
    void setSpokenValue(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class detail::InlineEditLine;

    void submit();
    void revert();
    void focusGained();
    void focusLost(Qt::FocusReason reason);
    void textEdited(const QString &text);
    void followOwnerText();
    void followOwnerFocus();
    void setFocusedFlag(bool focused);
    void applyColors();

    Binding<QString> m_text;
    Binding<bool> m_focused;
    ScrylineTheme::Role m_foreground;
    std::function<void(const QString &)> m_onEdit;
    std::function<void(const QString &)> m_onCommit;
    std::function<void(const QString &)> m_onRevert;
    QString m_spokenValue;
    bool m_isError;
    bool m_hovering = false;
    Phase m_phase = Phase::notFocused;
    bool m_applyingColors = false;
    detail::InlineEditLine *m_line;
    KitText *m_prefix = nullptr;
};

} // namespace scryline
