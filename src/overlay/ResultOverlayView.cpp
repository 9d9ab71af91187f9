/*
 * Assembles a result or error overlay from its content and keeps it in step with the live state.
 * The constructor stacks header, optional LeetCode heading, banner slot, answer, optional
 * countdown bar and footer in one column, then runs the update methods once by hand, because the
 * state's signals report only later changes. From then on the signals drive the remaining time and
 * the banner, and a desktop preference drives the surface. Clicks and hover travel the other way,
 * through the two callbacks given by the host. A long LeetCode answer is put into its text view
 * slice by slice from a timer.
 */
#include "overlay/ResultOverlayView.h"

#include "base/Text.h"
#include "overlay/AnswerTextView.h"
#include "overlay/CountdownBar.h"
#include "overlay/LeetCodeSolutionRenderer.h"
#include "overlay/NotesStatusViews.h"
#include "overlay/OverlayFonts.h"
#include "overlay/OverlayPanel.h"
#include "overlay/OverlaySurfaceStyle.h"
#include "overlay/OverlayTexts.h"
#include "overlay/ResultFooter.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScrylineMark.h"
#include "ui/kit/ScrylineTheme.h"
#include "ui/kit/StackSpacer.h"

#include <QEnterEvent>
#include <QMimeData>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace scryline {

namespace {

constexpr double title2Size = KitTextStyle::title2;
const QColor warningYellow(0xFF, 0xD6, 0x0A);

// The LeetCode heading and its chip are read as one element.
class HeadingBlock final : public QWidget, public KitAccessible {
public:
    using QWidget::QWidget;
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
};

// The LeetCode explanation. Selecting in it fills the primary selection (and a
// copy, the clipboard) with plain text that carries the same no-history hint as
// every other copy of an answer, so clipboard managers that keep a selection
// history do not keep it. A copy gives the answer's lines as they are, however many
// paragraphs a long line takes on screen.
//
// The toolkit lays out everything a document holds before the view first paints,
// about a second per megabyte: the first screenfuls of a long explanation go in at
// once and the rest follows in idle time, a slice at a time. A selection of all
// that is in stays all of it as the rest comes in, and copies the whole answer
// even before it is all in.
class SolutionTextView final : public QTextEdit {
public:
    explicit SolutionTextView(QWidget *parent) : QTextEdit(parent)
    {
        // A zero interval fires once the event loop has worked through its waiting events, so
        // input and painting get their turn between two slices.
        m_filling.setInterval(0);
        QObject::connect(&m_filling, &QTimer::timeout, this, [this] { fill(sliceCharacters); });
    }

    void setSolution(RenderedSolution solution, const QFont &mono)
    {
        m_solution = std::move(solution);
        m_mono = mono;
        // fill() continues from this index, so it has to be back at the first block before the new
        // solution goes in.
        m_filled = 0;
        document()->clear();
        fill(firstCharacters);
        // The view's cursor would otherwise follow the inserted text, and the
        // answer would open at its end.
        moveCursor(QTextCursor::Start);
    }

protected:
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextCursor selection = textCursor();
        QString text = LeetCodeSolutionRenderer::plainText(*document(), selection.selectionStart(),
                                                           selection.selectionEnd());
        // Blocks from m_filled on are not in the document yet, so their text is taken from
        // m_solution, each after a line break. Once the last slice is in, m_solution is empty and
        // the loop adds nothing, so no block is copied twice.
        if (selectsAll(selection)) {
            for (qsizetype i = m_filled; i < m_solution.blocks.size(); ++i) {
                text += QLatin1Char('\n');
                text += LeetCodeSolutionRenderer::asCopied(m_solution.blocks[i]);
            }
        }
        auto *data = new QMimeData;
        data->setText(text);
        data->setData(QString::fromLatin1(passwordManagerHintType), QByteArrayLiteral("secret"));
        return data;
    }

private:
    static constexpr qsizetype firstCharacters = 32 * 1024;
    static constexpr qsizetype sliceCharacters = 16 * 1024;

    bool selectsAll(const QTextCursor &selection) const
    {
        // characterCount() includes the paragraph separator that ends every document and that no
        // selection can cover: "abc" counts 4, and its last cursor position is 3. selectionStart()
        // is the smaller position whichever way the user dragged.
        return selection.hasSelection() && selection.selectionStart() == 0
            && selection.selectionEnd() == document()->characterCount() - 1;
    }

    // Appends whole blocks until at least `characters` are taken, then arranges the next slice or
    // finishes. A block is never split, so the one that crosses the limit still goes in. With a
    // limit of 16384 and blocks of one 10000-character span each, the count reaches 10001 and then
    // 20002, and two blocks are added.
    void fill(qsizetype characters)
    {
        const qsizetype total = m_solution.blocks.size();
        qsizetype end = m_filled;
        for (qsizetype taken = 0; end < total && taken < characters; ++end) {
            for (const InlineSpan &span : m_solution.blocks[end].spans)
                taken += span.text.size() + 1;
        }
        // Has to be asked before the append: afterwards the document is longer, and a selection of
        // all the old text may no longer reach its end.
        const bool allSelected = selectsAll(textCursor());
        LeetCodeSolutionRenderer::appendBlocks(*document(), m_solution, m_filled, end, m_mono);
        m_filled = end;
        // The second test skips the work when the selection already grew along with the inserted
        // text.
        if (allSelected && !selectsAll(textCursor())) {
            // Without moving what is shown.
            const int top = verticalScrollBar()->value();
            QTextCursor all(document());
            all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            setTextCursor(all);
            // setTextCursor() scrolls to the cursor, which is now at the document's end, so the
            // reader's position is put back.
            verticalScrollBar()->setValue(top);
        }
        if (m_filled < total) {
            m_filling.start();
        } else {
            // A zero-interval timer would go on firing for nothing. Dropping the blocks frees a
            // second copy of the answer, and resetting both members together keeps m_filled within
            // the now empty list.
            m_filling.stop();
            m_solution = {};
            m_filled = 0;
        }
    }

    RenderedSolution m_solution;
    QFont m_mono;
    // Index of the first block of m_solution that is not in the document yet; 0 again when
    // everything is in.
    qsizetype m_filled = 0;
    QTimer m_filling;
};

void makeTransparent(QWidget *widget)
{
    widget->setAutoFillBackground(false);
    QPalette palette = widget->palette();
    // Text views fill their viewport with Base and plain widgets with Window, so both are cleared
    // to let the overlay's own surface show through.
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
}

// A thin handle in the text's colour on no track, as on every answer of the overlay.
void styleScrollBar(QScrollBar *bar, const QColor &foreground)
{
    // The style sheet takes the colour as four numbers, so the faded handle colour is split into
    // its channels below.
    const QColor handle = withOpacity(foreground, 0.3);
    bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(%1,%2,%3,%4); border-radius: 3px; "
                       "min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha()));
}

// Transparent, with a thin handle in the text's colour.
void styleScrolling(QAbstractScrollArea *scroll, const QColor &foreground)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The viewport is a widget of its own that paints over the scroll area, so clearing only the
    // outer one would not be enough.
    makeTransparent(scroll);
    makeTransparent(scroll->viewport());
    styleScrollBar(scroll->verticalScrollBar(), foreground);
}

} // namespace

ResultOverlayView::ResultOverlayView(const ResultOverlayContent &content, ResultOverlayState &state,
                                     OverlayPasteboard &pasteboard, Announcer &announcer,
                                     std::function<void()> onDismiss, std::function<void(bool)> onHover,
                                     Clock &clock, QWidget *parent)
    : QWidget(parent), m_content(content), m_state(&state), m_onDismiss(std::move(onDismiss)),
      m_onHover(std::move(onHover))
{
    ensureKitAccessibility();
    setAccessibleName(ResultOverlayCopy::spokenTitle(content.kind, content.isError));
    setAttribute(Qt::WA_Hover);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(int(ResultOverlayLayout::horizontalPadding), int(ResultOverlayLayout::verticalPadding),
                               int(ResultOverlayLayout::horizontalPadding), int(ResultOverlayLayout::verticalPadding));
    column->setSpacing(0);

    buildHeader(column);
    if (content.kind == ResultKind::leetCode)
        buildLeetCodeHeading(column);
    // Holds the place between heading and answer. It stays empty, and takes no height, until
    // updateBanner() puts a banner in it.
    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);
    column->addSpacing(int(ResultOverlayLayout::answerTopMargin));
    buildAnswer(column);

    if (content.countdownSeconds) {
        column->addSpacing(int(ResultOverlayLayout::countdownTopMargin));
        m_bar = new CountdownBar(*content.countdownSeconds, foreground(), state, clock, this);
        column->addWidget(m_bar);
    }

    column->addSpacing(int(ResultOverlayLayout::footerTopMargin));
    // resolveCopyState() takes a delivery mode, so the plain flag is turned into one: `both` if
    // the answer went to the clipboard, `screen` if not.
    const DeliveryMode copied = content.copiedToClipboard ? DeliveryMode::both : DeliveryMode::screen;
    m_footer = new ResultFooter(
        ResultOverlayCopy::dismissalHint(content.kind, content.isError, content.settings.dismissWithEscape),
        resolveCopyState(copied, content.isError), content.text, foreground(), content.settings, pasteboard,
        announcer, this);
    column->addWidget(m_footer);

    // The view is the receiver of these connections, so they end with it and a state that lives
    // longer cannot call into a destroyed view.
    connect(&state, &ResultOverlayState::secondsRemainingChanged, this, &ResultOverlayView::updateRemaining);
    connect(&state, &ResultOverlayState::notesFailureChanged, this, &ResultOverlayView::updateBanner);
    connect(&DesktopPreferences::shared(), &DesktopPreferences::reduceTransparencyChanged, this, [this] {
        updateSurfaceTone();
        update();
    });
    // Needs the chip, so it comes after the heading is built. The two updates after it pick up a
    // countdown or a failure that the state held before the view existed.
    updateSurfaceTone();
    updateRemaining();
    updateBanner();
}

QString ResultOverlayView::title() const
{
    return ResultOverlayCopy::title(m_content.kind, m_content.isError);
}

// Takes the first title it finds: the question's own, then one read from the start of the answer,
// then a fixed text. The heading is therefore set even when the answer names no question.
QString ResultOverlayView::heading() const
{
    if (m_content.questionTitle)
        return *m_content.questionTitle;
    if (const std::optional<QString> found = LeetCodeSolutionRenderer::leadingTitle(m_content.text))
        return *found;
    return ResultOverlayCopy::leetCodeFallbackHeading();
}

// Errors are white whatever the settings say. Header, answer, countdown bar and footer take their
// colour from here, so they change together.
QColor ResultOverlayView::foreground() const
{
    return m_content.isError ? QColor(Qt::white) : overlayForeground(m_content.settings);
}

double ResultOverlayView::bodyPointSize() const
{
    return m_content.isError ? pointSize(m_content.settings.overlayTextSize)
                             : answerPointSize(m_content.settings.overlayTextSize);
}

QString ResultOverlayView::kitAccessibleHint() const
{
    return ResultOverlayCopy::accessibilityHint(m_content.kind, m_content.settings.dismissWithEscape);
}

void ResultOverlayView::buildHeader(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->setContentsMargins(0, 0, 0, 0);
    const QColor eyebrow = withOpacity(foreground(), 0.6);
    if (m_content.isError) {
        row->addWidget(new OverlaySymbolView(OverlaySymbol::warning, warningYellow, 14, this), 0, Qt::AlignVCenter);
    } else {
        auto *mark = new ScrylineMonochromeMark(eyebrow, this);
        mark->setFixedSize(12, 12);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }

    m_titleLabel = new FittedLabel(title(), this);
    QFont titleFont = OverlayFonts::mono(9.5, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.33);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setColor(eyebrow);
    m_titleLabel->setMaximumLines(1);
    // The view's own accessible name already carries the spoken title; a screen reader would
    // otherwise read it twice.
    m_titleLabel->setAccessibilityHidden(true);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    addStackSpacer(row, 8);

    // Starts empty; updateRemaining() fills it at the end of the constructor and again whenever
    // the whole seconds change.
    m_remaining = new FittedLabel(QString(), this);
    m_remaining->setFont(OverlayFonts::mono(10));
    m_remaining->setColor(eyebrow);
    m_remaining->setMaximumLines(1);
    m_remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_remaining, 0, Qt::AlignVCenter);

    // Depends on the kind alone, so a failed LeetCode result has the button too. It needs one,
    // because mouseReleaseEvent() does not dismiss that kind on a click.
    if (m_content.kind == ResultKind::leetCode) {
        m_close = new OverlayCloseButton(ResultOverlayCopy::closeLeetCode(), foreground(), this);
        m_close->setToolTip(ResultOverlayCopy::closeLeetCode());
        connect(m_close, &QAbstractButton::clicked, this, [this] {
            if (m_onDismiss)
                m_onDismiss();
        });
        row->addWidget(m_close, 0, Qt::AlignVCenter);
    }

    auto *header = new QWidget(this);
    header->setFixedHeight(int(ResultOverlayLayout::headerHeight));
    // Setting the layout also makes `header` the parent of the widgets in the row, which were
    // created as children of the view.
    header->setLayout(row);
    column->addWidget(header);
}

void ResultOverlayView::buildLeetCodeHeading(QVBoxLayout *column)
{
    // A result that comes without a status is shown as liveUnvalidated, so the chip always has
    // something to say.
    const LeetCodeAnswerStatus status = m_content.answerStatus.value_or(LeetCodeAnswerStatus::liveUnvalidated);
    auto *block = new HeadingBlock(this);
    // Heading and status are joined into one phrase, as in "Two Sum, " followed by the status
    // label, and the heading label itself is hidden from accessibility so that it is not repeated.
    block->setAccessibleName(heading() + QStringLiteral(", ") + label(status));
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto *headingLabel = new FittedLabel(heading(), block);
    headingLabel->setFont(OverlayFonts::system(title2Size, QFont::DemiBold));
    headingLabel->setColor(foreground());
    headingLabel->setAccessibilityHidden(true);
    stack->addWidget(headingLabel);
    m_chip = new LeetCodeStatusChip(status, block);
    stack->addWidget(m_chip, 0, Qt::AlignLeft);
    column->addSpacing(12);
    column->addWidget(block);
}

void ResultOverlayView::buildAnswer(QVBoxLayout *column)
{
    const QColor color = foreground();
    // An error is laid out as plain text whatever its kind, since its message is neither a choice
    // nor a solution to render. The heading above is still picked by kind.
    switch (m_content.isError ? ResultKind::text : m_content.kind) {
    case ResultKind::choice: {
        auto *label = new FittedLabel(m_content.text, this);
        label->setFont(OverlayFonts::system(64, QFont::ExtraBold));
        label->setColor(color);
        label->setMaximumLines(1);
        // A choice that is too wide for one line may shrink to 0.35 of its size, from 64 down to
        // 22.4 points.
        label->setMinimumScale(0.35);
        label->setAlignment(Qt::AlignCenter);
        // With its own width ignored, a long choice scales down within the overlay instead of
        // pushing it wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        m_answer = label;
        column->addWidget(label, 1);
        return;
    }
    case ResultKind::answers:
    case ResultKind::text: {
        auto *view = new AnswerTextView(m_content.text, this);
        // Errors of every kind land in this case too, so the kind alone would give the message of
        // a failed `answers` result the large bold font.
        const bool answers = m_content.kind == ResultKind::answers && !m_content.isError;
        if (answers) {
            view->setFont(OverlayFonts::system(22, QFont::Bold));
        } else {
            view->setFont(OverlayFonts::system(bodyPointSize(), QFont::DemiBold));
            // The extra spacing grows with the text: a body size of 20 adds 7 between lines.
            view->setExtraLineSpacing(0.35 * bodyPointSize());
        }
        view->setColor(color);
        styleScrolling(view, color);
        m_answer = view;
        column->addWidget(m_answer, 1);
        return;
    }
    case ResultKind::leetCode: {
        auto *solution = new SolutionTextView(this);
        m_solution = solution;
        m_solution->setReadOnly(true);
        m_solution->setAcceptRichText(false);
        // Text can be selected by keyboard as well, which needs focus. That is why this view is
        // styled step by step here: styleScrolling() would set Qt::NoFocus.
        m_solution->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_solution->setFrameShape(QFrame::NoFrame);
        m_solution->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_solution->setLineWrapMode(QTextEdit::WidgetWidth);
        m_solution->document()->setDocumentMargin(0);
        makeTransparent(m_solution);
        makeTransparent(m_solution->viewport());
        styleScrollBar(m_solution->verticalScrollBar(), color);
        QPalette palette = m_solution->palette();
        palette.setColor(QPalette::Text, color);
        m_solution->setPalette(palette);
        const double base = pointSize(m_content.settings.overlayTextSize);
        // Set before the text goes in, so that the first blocks are laid out in this font at once
        // and not a second time after a font change.
        m_solution->document()->setDefaultFont(OverlayFonts::system(base, QFont::Medium));
        solution->setSolution(LeetCodeSolutionRenderer::rendered(m_content.text, base), OverlayFonts::mono(base));
        m_answer = m_solution;
        column->addWidget(m_solution, 1);
        return;
    }
    }
}

void ResultOverlayView::updateRemaining()
{
    // No state and no running countdown look the same here: both give the labels an absent value.
    const std::optional<int> seconds = m_state ? m_state->secondsRemaining() : std::nullopt;
    m_remaining->setText(ResultOverlayCopy::remainingLabel(seconds));
    m_remaining->setSpokenText(ResultOverlayCopy::remainingAccessibilityLabel(seconds));
    // The width of the label follows its text, as when "10" turns into "9", so the row has to
    // measure it again.
    m_remaining->updateGeometry();
}

// Brings the slot in line with the state's message. The same message leaves the banner alone; a
// different one removes the old banner and builds a new one in the same call; an absent one only
// removes.
void ResultOverlayView::updateBanner()
{
    const std::optional<QString> message = m_state ? m_state->notesFailure() : std::nullopt;
    if (m_banner && (!message || *message != m_banner->message())) {
        m_bannerSlot->removeWidget(m_banner);
        m_banner->hide();
        // This can run inside the banner's own close action, which clears the message and so
        // signals back to here. Deleting at once would destroy the banner while its handler is
        // still on the stack; hiding it makes it disappear without waiting for the event loop.
        m_banner->deleteLater();
        m_banner = nullptr;
        // The 12 of spacing added with the banner is a layout item of its own. Left behind, it
        // would add up with every new banner and push the answer down.
        while (QLayoutItem *spacing = m_bannerSlot->takeAt(0))
            delete spacing;
    }
    if (message && !m_banner) {
        // The callback keeps a guarded pointer of its own, so closing a banner after the state is
        // gone does nothing.
        QPointer<ResultOverlayState> state = m_state;
        m_banner = new NotesFailureBanner(*message, [state] {
            if (state)
                state->setNotesFailure(std::nullopt);
        }, this);
        m_bannerSlot->addSpacing(12);
        m_bannerSlot->addWidget(m_banner);
    }
}

// Gives the status chip the light or dark appearance that suits the surface behind it. Overlays
// without a chip have nothing to adjust and return at once.
void ResultOverlayView::updateSurfaceTone()
{
    if (!m_chip)
        return;
    // High contrast, and a panel that cannot be translucent, show the surface
    // opaque: one without a background then has the graphite fill.
    const bool opaque = DesktopPreferences::shared().reduceTransparency() || OverlayPanel::paintsOpaquely(this);
    const OverlaySurfaceStyle surface = OverlaySurfaceStyle::resolve(m_content.settings, m_content.isError, opaque);
    ScrylineTheme::setAppearanceOverride(m_chip, surfaceAppearance(surface, foreground()));
    m_chip->update();
}

void ResultOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = ResultOverlayLayout::cornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // Resolved anew at each paint, so after a preference change a call to update() is enough to
    // show the new fill.
    const OverlaySurfaceStyle surface = OverlaySurfaceStyle::resolve(
        m_content.settings, m_content.isError, DesktopPreferences::shared().reduceTransparency());
    if (const std::optional<QColor> fill = surface.color())
        painter.fillPath(shape, withOpacity(*fill, surface.opacity));

    // Stays fully transparent when neither case applies, and the outline is then skipped. The
    // error test comes first, so an error keeps its red border even with a background that draws
    // no chrome.
    QColor border = Qt::transparent;
    if (m_content.isError)
        border = withOpacity(Qt::red, 0.7);
    else if (drawsPanelChrome(m_content.settings.overlayBackground))
        border = withOpacity(Qt::white, 0.12);
    if (border.alpha() > 0) {
        QPainterPath outline;
        // The half-pixel inset keeps the whole 1-wide stroke inside the widget; on the bare
        // rectangle its outer half would be cut off.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
}

void ResultOverlayView::changeEvent(QEvent *event)
{
    // Whether the panel paints opaquely is asked through this widget's place in it, so the answer
    // found in the constructor may no longer hold once the parent changes.
    QWidget::changeEvent(event);
    // The coordinator builds the view first and then puts it into its panel.
    if (event->type() == QEvent::ParentChange)
        updateSurfaceTone();
}

void ResultOverlayView::mousePressEvent(QMouseEvent *event)
{
    // The whole rectangle takes clicks, transparent parts included.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ResultOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a left press and a left release, both on the overlay. Dragging off before letting
    // go cancels it, and so does pressing another button in between, since that press clears
    // m_pressed.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the callback runs, and nothing of the view is used after it, so a host may
    // take the overlay down from there.
    m_pressed = false;
    event->accept();
    // A LeetCode answer keeps clicks for selecting and scrolling; its close button dismisses.
    if (click && m_content.kind != ResultKind::leetCode && m_onDismiss)
        m_onDismiss();
}

void ResultOverlayView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    reportHover(true);
}

void ResultOverlayView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    reportHover(false);
}

void ResultOverlayView::reportHover(bool inside)
{
    // Window systems may repeat an enter (a panel shown under the pointer, a grab
    // ending); the host hears each change once.
    if (inside == m_hovered)
        return;
    // Stored before the call, so a host that causes another enter or leave from within its handler
    // is compared with the new value.
    m_hovered = inside;
    if (m_onHover)
        m_onHover(inside);
}

} // namespace scryline
