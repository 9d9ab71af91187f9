#pragma once

#include "ui/kit/SlidingSupport.h"

#include <QWidget>

namespace scryline {

// The geometry of the sliding segmented control. Layouts that leave room for the
// control compute its width with the same function the control uses.
class SlidingSegmentedMetrics {
public:
    SlidingSegmentedMetrics() = delete;

    static constexpr double optionGap = 2;
    static constexpr double troughPadding = 2;
    static constexpr double optionHeight = 28;

    static double pitch(double optionWidth) { return optionWidth + optionGap; }
    static double width(double optionWidth, int options)
    {
        return optionWidth * double(options) + optionGap * double(std::max(options - 1, 0)) + 2 * troughPadding;
    }
    static double height() { return optionHeight + 2 * troughPadding; }
};

// A one-of-n selector: the option titles side by side in a rounded trough, and one
// indicator under the chosen one that slides to a new choice (cross-fades under
// Reduce Motion). It edits the caller's value through a binding and writes it only
// when the choice really changes; a change made elsewhere moves the indicator at
// once. Each option is a button (Tab, Space); the whole is one container named
// `accessibilityName` whose value is the selection's label.
class SlidingSegmentedControl : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    template <typename T>
    SlidingSegmentedControl(const QList<T> &values, Binding<T> selection, std::function<QString(const T &)> label,
                            double optionWidth, const QString &identifierPrefix, const QString &accessibilityName,
                            QWidget *parent = nullptr)
        : SlidingSegmentedControl(makeKitOptionsModel(values, selection, label), optionWidth, identifierPrefix,
                                  accessibilityName, parent)
    {
    }

    // All cases of an enum, in the order it lists them.
    template <typename T>
    SlidingSegmentedControl(Binding<T> selection, std::function<QString(const T &)> label, double optionWidth,
                            const QString &identifierPrefix, const QString &accessibilityName, QWidget *parent = nullptr)
        : SlidingSegmentedControl(kitAllCases<T>(), selection, label, optionWidth, identifierPrefix, accessibilityName,
                                  parent)
    {
    }

    int selectedIndex() const { return m_model.selectedIndex(); }
    // The indicator's horizontal offset from the option row's leading edge, for the
    // selection as it stands.
    double indicatorOffset() const { return selectedIndex() * SlidingSegmentedMetrics::pitch(m_optionWidth); }
    QList<KitOptionButton *> options() const { return m_options; }
    const SlidingHighlight *indicator() const { return m_indicator; }
    double optionWidth() const { return m_optionWidth; }
    // The colour of option i's title as drawn now: `accentFill` for the selection,
    // `textSecondary` for the others; while the indicator moves to a new choice the
    // old and the new title cross-fade between the two with it.
    QColor titleColor(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }
    QString kitAccessibleValue() const override { return m_model.selectionLabel(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    SlidingSegmentedControl(KitOptionsModel model, double optionWidth, const QString &identifierPrefix,
                            const QString &accessibilityName, QWidget *parent);
    void select(int index);
    void refresh();
    QPointF indicatorPosition() const;
    void layoutOptions();

    KitOptionsModel m_model;
    double m_optionWidth;
    QList<KitOptionButton *> m_options;
    SlidingHighlight *m_indicator;
    // Which options were selected before the choice the indicator is moving to.
    QList<bool> m_wasSelected;
    bool m_writing = false;
};

} // namespace scryline
