#include "ui/kit/SlidingSwatchRow.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/SettingsComponents.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

namespace {

// The keyboard focus ring sits this far outside a swatch, clear of the selection
// ring, which is stroked centred on the swatch's outline.
constexpr double focusRingOutset = 2;
constexpr double focusRingWidth = 2;
// The strip keeps room around the swatches for the outer half of the selection
// ring and the focus ring: a child is clipped to the strip, and less room cuts the
// rings off at the edges.
constexpr double ringRoom = focusRingOutset + focusRingWidth / 2;

} // namespace

class SlidingSwatchRow::Strip : public QWidget {
public:
    explicit Strip(SlidingSwatchRow *row) : QWidget(row), m_row(row)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        return {int(std::ceil(m_row->stripWidth() + 2 * ringRoom)), int(std::ceil(m_row->swatchSize() + 2 * ringRoom))};
    }

    // The ring, drawn over the swatches; clicks go through it.
    class Ring : public SlidingHighlightLayer {
    public:
        explicit Ring(SlidingSwatchRow *row, QWidget *parent) : SlidingHighlightLayer(parent), m_row(row) {}

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing, true);
            const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
            const double size = m_row->swatchSize();
            for (const SlidingHighlight::Layer &layer : m_row->m_ring->layers()) {
                const double x = rightToLeft ? width() - layer.position.x() - size : layer.position.x();
                painter.setOpacity(layer.opacity);
                strokeCentred(painter, continuousRoundedRect(QRectF(x, layer.position.y(), size, size), 8),
                              kitColor(this, Role::accentFill), 2.0);
            }
            painter.setOpacity(1.0);
            for (KitOptionButton *swatch : m_row->swatches()) {
                if (swatch->hasFocus())
                    paintFocusRing(painter,
                                   continuousRoundedRect(QRectF(swatch->geometry())
                                                             .adjusted(-focusRingOutset, -focusRingOutset,
                                                                       focusRingOutset, focusRingOutset),
                                                         8 + focusRingOutset),
                                   this);
            }
        }

    private:
        SlidingSwatchRow *m_row;
    };

private:
    SlidingSwatchRow *m_row;
};

SlidingSwatchRow::SlidingSwatchRow(const QString &title, KitOptionsModel model, const QString &identifierPrefix,
                                   QList<QWidget *> swatchViews, double swatchSize, double spacing, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_swatchSize(swatchSize), m_spacing(spacing),
      m_ring(new SlidingHighlight(this))
{
    ensureKitAccessibility();
    setAccessibleName(title);
    scrylinePinnedToRowTop(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = new KitText(title, kitFont(12), Role::textTertiary, KitText::Lines::one, this);
    m_strip = new Strip(this);
    m_name = new ValueText(m_model.selectionLabel(), QString(), this);
    // 7 between the caption, the swatches and the name, fixed (not the swatches'
    // spacing). The strip's room for the rings lies inside those gaps, which hold
    // nothing else.
    const int gap = 7 - int(ringRoom);
    layout->addWidget(m_caption);
    layout->addSpacing(gap);
    layout->addWidget(m_strip, 0, Qt::AlignLeading);
    layout->addSpacing(gap);
    layout->addWidget(m_name);

    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_model.count(); ++i) {
        QWidget *view = swatchViews.value(i);
        auto *swatch = new KitOptionButton(
            &m_model, i, identifierPrefix, 8,
            [view](QPainter &painter, const KitOptionButton *button) {
                const QPainterPath shape = continuousRoundedRect(QRectF(button->rect()), 8);
                if (view) {
                    // The view is drawn off screen: it follows the appearance the
                    // swatch shows.
                    view->setProperty(ScrylineTheme::appearancePropertyName,
                                      ScrylineTheme::appearanceOf(button) == ScrylineAppearance::dark
                                          ? QStringLiteral("dark")
                                          : QStringLiteral("light"));
                    view->resize(button->size());
                    const qreal ratio = button->devicePixelRatioF();
                    QPixmap picture(button->size() * ratio);
                    picture.setDevicePixelRatio(ratio);
                    picture.fill(Qt::transparent);
                    view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
                    painter.save();
                    painter.setClipPath(shape);
                    painter.drawPixmap(QPointF(0, 0), picture);
                    painter.restore();
                }
                strokeCentred(painter, continuousRoundedRect(QRectF(button->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8),
                              kitColor(button, Role::surfaceInsetBorder));
            },
            m_strip);
        if (view) {
            // The swatch is drawn by its button into its rounded square; the view
            // itself is never shown (a window that is never shown can still be
            // rendered, a hidden child cannot).
            view->setParent(nullptr);
            m_swatchViews.emplace_back(view);
        }
        const double x = ringRoom + i * pitch();
        const double left = rightToLeft ? stripWidth() + 2 * ringRoom - x - swatchSize : x;
        swatch->setGeometry(QRectF(left, ringRoom, swatchSize, swatchSize).toRect());
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { select(i); });
        m_swatches << swatch;
    }
    auto *ring = new Strip::Ring(this, m_strip);
    ring->setGeometry(QRect(QPoint(0, 0), m_strip->sizeHint()));
    ring->raise();
    connect(m_ring->animation(), &QVariantAnimation::valueChanged, ring, qOverload<>(&QWidget::update));
    // The name under the row changes with the ring: the old name fades out as the
    // new one fades in.
    connect(m_ring->animation(), &QVariantAnimation::valueChanged, this,
            [this](const QVariant &progress) { m_name->setCrossFade(m_previousName, progress.toDouble()); });
    connect(qApp, &QApplication::focusChanged, ring, qOverload<>(&QWidget::update));
    m_ring->jumpTo(ringPosition());
    m_model.subscribe(this, [this] { refresh(); });
}

QWidget *SlidingSwatchRow::strip() const
{
    return m_strip;
}

double SlidingSwatchRow::stripWidth() const
{
    const int count = m_model.count();
    return count * m_swatchSize + std::max(count - 1, 0) * m_spacing;
}

QPointF SlidingSwatchRow::ringPosition() const
{
    return {ringRoom + ringOffset(), ringRoom};
}

void SlidingSwatchRow::select(int index)
{
    if (m_model.isSelected(index))
        return;
    const bool reduceMotion = DesktopPreferences::shared().reduceMotion();
    m_writing = true;
    m_model.write(index);
    m_writing = false;
    m_previousName = m_name->text();
    m_name->setText(m_model.selectionLabel());
    m_name->setCrossFade(m_previousName, 0.0);
    m_ring->moveTo(ringPosition(), ScrylineMotion::selection(reduceMotion), reduceMotion);
    if (m_ring->animation()->state() != QAbstractAnimation::Running)
        m_name->setCrossFade({}, 1.0);
    m_strip->update();
    QAccessibleValueChangeEvent change(this, kitAccessibleValue());
    QAccessible::updateAccessibility(&change);
}

void SlidingSwatchRow::refresh()
{
    if (m_writing)
        return;
    m_ring->jumpTo(ringPosition());
    m_name->setText(m_model.selectionLabel());
    m_name->setCrossFade({}, 1.0);
    m_strip->update();
}

} // namespace scryline
