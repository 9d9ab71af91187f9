#pragma once

#include "ui/kit/Binding.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/ScrylineMotion.h"

#include "base/EnumRaw.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>

class QVariantAnimation;

namespace scryline {

// The textual form of an option's identity, used in accessibility identifiers:
// the value's id() when it has one, an enum's raw value, else the value itself.
template <typename T>
QString kitOptionId(const T &value)
{
    if constexpr (requires { value.id(); }) {
        const auto id = value.id();
        if constexpr (std::is_convertible_v<decltype(id), QString>)
            return QString(id);
        else
            return QString::number(id);
    } else if constexpr (requires { EnumRawValues<T>::entries; }) {
        return rawValue(value);
    } else if constexpr (std::is_convertible_v<T, QString>) {
        return QString(value);
    } else {
        return QString::number(value);
    }
}

// The options of a sliding selector without their type: what each is called and
// spoken as, which one the bound selection equals, and how to write one.
struct KitOptionsModel {
    QStringList ids;
    QStringList labels;
    // Whether option i equals the bound selection now.
    std::function<bool(int)> isSelected;
    // The name of the selection, also when it equals no option.
    std::function<QString()> selectionLabel;
    // Writes option i into the binding.
    std::function<void(int)> write;
    Binding<int>::Subscriber subscribe;

    int count() const { return int(ids.size()); }
    // The first option equal to the selection, or 0 when none is.
    int selectedIndex() const
    {
        for (int i = 0; i < count(); ++i) {
            if (isSelected(i))
                return i;
        }
        return 0;
    }
};

template <typename T>
KitOptionsModel makeKitOptionsModel(const QList<T> &values, const Binding<T> &selection,
                                    const std::function<QString(const T &)> &label)
{
    KitOptionsModel model;
    for (const T &value : values) {
        model.ids << kitOptionId(value);
        model.labels << label(value);
    }
    model.isSelected = [values, selection](int i) { return values.at(i) == selection.get(); };
    model.selectionLabel = [selection, label] { return label(selection.get()); };
    model.write = [values, selection](int i) { selection.set(values.at(i)); };
    model.subscribe = [selection](QObject *context, std::function<void()> slot) {
        return selection.subscribe(context, std::move(slot));
    };
    return model;
}

// Every case of an enum with raw values, in the order it lists them.
template <typename T>
QList<T> kitAllCases()
{
    QList<T> list;
    for (T value : allCases<T>())
        list << value;
    return list;
}

// The one highlight of a sliding selector: at rest on its place, sliding to a new
// place along the travel curve, or, under Reduce Motion, fading out where it stood
// while a new one fades in on the new place.
class SlidingHighlight : public QObject {
    Q_OBJECT
public:
    struct Layer {
        QPointF position;
        double opacity;
    };

    explicit SlidingHighlight(QWidget *view);

    // Stands at once on the place (a change that came from elsewhere).
    void jumpTo(QPointF position);
    void moveTo(QPointF position, const ScrylineAnimation &animation, bool crossFade);

    QPointF target() const { return m_to; }
    QList<Layer> layers() const;
    bool isCrossFade() const { return m_crossFade; }
    QVariantAnimation *animation() const { return m_animation; }
    // The description of the last animated move.
    std::optional<ScrylineAnimation> lastAnimation() const { return m_last; }

private:
    QWidget *m_view;
    QPointF m_from;
    QPointF m_to;
    bool m_crossFade = false;
    double m_progress = 1.0;
    QVariantAnimation *m_animation;
    std::optional<ScrylineAnimation> m_last;
};

// The layer a sliding selector draws its highlight on, above the options: it takes
// neither clicks nor the focus, so both reach the option below, and assistive
// technologies do not read it (the options say which one is selected).
class SlidingHighlightLayer : public QWidget, public KitAccessible {
public:
    explicit SlidingHighlightLayer(QWidget *parent) : QWidget(parent)
    {
        ensureKitAccessibility();
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    bool kitAccessibleHidden() const override { return true; }
};

// One option of a sliding selector: a plain button that takes the keyboard focus by
// Tab and is pressed by Space or a click anywhere in its shape. Assistive
// technologies read its label, "Selected" or "Not selected", and the selected state.
class KitOptionButton : public QAbstractButton, public KitAccessible {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const KitOptionButton *)>;

    KitOptionButton(const KitOptionsModel *model, int index, const QString &identifierPrefix, double cornerRadius,
                    Painter painter, QWidget *parent);

    int index() const { return m_index; }
    bool isSelectedOption() const { return m_model->isSelected(m_index); }
    QPainterPath shape() const;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }
    QString kitAccessibleValue() const override;
    void kitAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    // Clicks do not take the focus (the options are reached by Tab), except from
    // another option of the same control: the focus ring follows the choice.
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    const KitOptionsModel *m_model;
    int m_index;
    double m_cornerRadius;
    Painter m_painter;
    FocusReasonMemory m_focusReason;
};

} // namespace scryline
