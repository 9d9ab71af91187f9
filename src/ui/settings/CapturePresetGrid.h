#pragma once

#include "model/Options.h"
#include "ui/kit/KitAccessibility.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace scryline {

class AttentionBlink;

// One preset tile: a radio mark, the title and a wrapping summary. The grid paints
// the card under it and the highlight over it; the tile is one button to assistive
// technologies (its title, "Selected" or "Not selected", the summary as its hint).
class CapturePresetTile : public QAbstractButton, public KitAccessible {
    Q_OBJECT
public:
    CapturePresetTile(Preset preset, const QString &summary, QWidget *parent = nullptr);

    Preset preset() const { return m_preset; }
    QString summary() const { return m_summary; }
    bool isSelectedTile() const { return m_selected; }
    void setSelectedTile(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }
    QString kitAccessibleValue() const override;
    QString kitAccessibleHint() const override { return m_summary; }
    void kitAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRectF summaryRect(int width) const;
    bool m_keyboardFocus = false;

    Preset m_preset;
    QString m_summary;
    bool m_selected = false;
};

// The 2 × 2 grid of preset tiles with one highlight on the chosen tile, drawn as
// the upper layer over the tile's texts. The highlight slides to a newly chosen
// tile (cross-fades under Reduce Motion) and stands still on the first layout and
// on changes made elsewhere.
class CapturePresetGrid : public QWidget {
    Q_OBJECT
public:
    explicit CapturePresetGrid(std::function<void(Preset)> select, QWidget *parent = nullptr);

    QList<CapturePresetTile *> tiles() const { return m_tiles; }
    CapturePresetTile *tile(Preset preset) const;
    AttentionBlink *customPromptAttention() const { return m_attention; }

    // Marks `preset` as chosen; `animated` lets the highlight travel there.
    void setSelected(Preset preset, bool animated);
    Preset selected() const { return m_selected; }
    // Where the highlight stands now, and where it is going.
    QRectF highlightRect() const;
    QRectF highlightTarget() const;
    QVariantAnimation *highlightAnimation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class HighlightLayer;

    QRectF tileRect(Preset preset) const;

    QList<CapturePresetTile *> m_tiles;
    AttentionBlink *m_attention = nullptr;
    Preset m_selected = Preset::summary;
    QRectF m_from;
    QRectF m_to;
    double m_progress = 1.0;
    bool m_crossFade = false;
    QVariantAnimation *m_animation;
    QWidget *m_highlight = nullptr;
};

} // namespace scryline
