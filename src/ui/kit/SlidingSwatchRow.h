#pragma once

#include "ui/kit/SlidingSupport.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace scryline {

class KitText;
class ValueText;

// A one-of-n selector of pictures: a caption, a row of square swatches drawn by the
// caller, one ring on the chosen swatch that slides to a new choice (cross-fades
// under Reduce Motion), and the chosen option's name under the row. It writes the
// caller's value only on a real change; a change made elsewhere moves the ring at
// once. The whole row is one container named by its title, valued with the
// selection's name.
class SlidingSwatchRow : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    // Draws one option: a widget the row renders inside the swatch's rounded square.
    template <typename T>
    using SwatchFactory = std::function<QWidget *(const T &)>;

    template <typename T>
    SlidingSwatchRow(const QString &title, const QList<T> &values, Binding<T> selection,
                     std::function<QString(const T &)> label, const QString &identifierPrefix, SwatchFactory<T> swatch,
                     double swatchSize = 30, double spacing = 7, QWidget *parent = nullptr)
        : SlidingSwatchRow(title, makeKitOptionsModel(values, selection, label), identifierPrefix,
                           makeSwatches(values, swatch), swatchSize, spacing, parent)
    {
    }

    double swatchSize() const { return m_swatchSize; }
    double spacing() const { return m_spacing; }
    double pitch() const { return m_swatchSize + m_spacing; }
    int selectedIndex() const { return m_model.selectedIndex(); }
    // The ring's horizontal offset from the strip's leading edge.
    double ringOffset() const { return selectedIndex() * pitch(); }
    // The strip's width: every swatch and the gaps between them.
    double stripWidth() const;
    QList<KitOptionButton *> swatches() const { return m_swatches; }
    const SlidingHighlight *ring() const { return m_ring; }
    KitText *caption() const { return m_caption; }
    ValueText *nameText() const { return m_name; }
    QWidget *strip() const;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }
    QString kitAccessibleValue() const override { return m_model.selectionLabel(); }

private:
    class Strip;

    template <typename T>
    static QList<QWidget *> makeSwatches(const QList<T> &values, const SwatchFactory<T> &swatch)
    {
        QList<QWidget *> widgets;
        for (const T &value : values)
            widgets << (swatch ? swatch(value) : nullptr);
        return widgets;
    }

    SlidingSwatchRow(const QString &title, KitOptionsModel model, const QString &identifierPrefix,
                     QList<QWidget *> swatchViews, double swatchSize, double spacing, QWidget *parent);

    void select(int index);
    void refresh();
    QPointF ringPosition() const;

    KitOptionsModel m_model;
    double m_swatchSize;
    double m_spacing;
    KitText *m_caption;
    Strip *m_strip;
    ValueText *m_name;
    QList<KitOptionButton *> m_swatches;
    std::vector<std::unique_ptr<QWidget>> m_swatchViews;
    SlidingHighlight *m_ring;
    // The name the selection had before the choice the ring is moving to.
    QString m_previousName;
    bool m_writing = false;
};

} // namespace scryline
