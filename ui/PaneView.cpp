#include "ui/PaneView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QWheelEvent>

namespace acip {

namespace {

// The most steps that the vertical scroll bar counts; a taller text makes each stand for more
// than a pixel.
constexpr qreal kBarSteps = 1 << 30;

}  // namespace

PaneView::PaneView(QWidget* parent)
    : QAbstractScrollArea(parent), text_(std::make_unique<PaneText>())
{
    setFocusPolicy(Qt::WheelFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    layout_.SetFonts(font(), view_);
    layout_.SetText(text_.get());
    connect(&layout_, &PaneLayout::SizeChanged, this, [this] {
        KeepAnchor();
        viewport()->update();
    });
    connect(&layout_, &PaneLayout::Relaid, this, &PaneView::KeepAnchor);
}

PaneView::~PaneView() = default;

void PaneView::Appended()
{
    layout_.Appended();
    viewport()->update();
}

void PaneView::Clear()
{
    auto empty = std::make_unique<PaneText>();
    layout_.SetText(empty.get());
    text_ = std::move(empty);
    shown_.reset();
    anchor_ = caret_ = {};
    selecting_ = false;
    top_ = 0;
    left_ = 0;
    TakeAnchor();
    UpdateScrollBars();
    viewport()->update();
}

void PaneView::SetViewFont(const std::optional<ViewFont>& font)
{
    view_ = font;
    layout_.SetFonts(this->font(), view_);
    KeepAnchor();
    viewport()->update();
}

qreal PaneView::MaxTop() const
{
    return std::max<qreal>(0, layout_.Height() - viewport()->height());
}

qreal PaneView::LineStep() const
{
    return std::max<qreal>(1, std::round(QFontMetricsF(font()).height()));
}

void PaneView::UpdateScrollBars()
{
    settingBars_ = true;
    const qreal maxTop = MaxTop();
    barScale_ = maxTop > kBarSteps ? maxTop / kBarSteps : 1;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::ceil(maxTop / barScale_)));
    bar->setPageStep(std::max(1, static_cast<int>(viewport()->height() / barScale_)));
    bar->setSingleStep(std::max(1, static_cast<int>(LineStep() / barScale_)));
    top_ = std::clamp<qreal>(top_, 0, maxTop);
    bar->setValue(static_cast<int>(std::lround(top_ / barScale_)));

    QScrollBar* across = horizontalScrollBar();
    const int maxLeft =
        std::max(0, static_cast<int>(std::ceil(layout_.Width())) - viewport()->width());
    across->setRange(0, maxLeft);
    across->setPageStep(std::max(1, viewport()->width()));
    across->setSingleStep(static_cast<int>(LineStep()));
    left_ = std::clamp(left_, 0, maxLeft);
    across->setValue(left_);
    settingBars_ = false;
}

void PaneView::TakeAnchor()
{
    anchorParagraph_ = layout_.ParagraphAt(top_);
    anchorOffset_ = top_ - layout_.Top(anchorParagraph_);
}

void PaneView::KeepAnchor()
{
    // At the start the text stays at the start.
    if (top_ > 0) top_ = std::max<qreal>(0, layout_.Top(anchorParagraph_) + anchorOffset_);
    UpdateScrollBars();
}

void PaneView::ScrollTo(qreal top)
{
    top_ = std::clamp<qreal>(top, 0, MaxTop());
    TakeAnchor();
    UpdateScrollBars();
    viewport()->update();
}

void PaneView::scrollContentsBy(int, int)
{
    if (settingBars_) return;
    const int value = verticalScrollBar()->value();
    // A step of the bar that moved stands for its pixels; the bar at its end is the text's end.
    if (value != static_cast<int>(std::lround(top_ / barScale_))) {
        top_ = value >= verticalScrollBar()->maximum() ? MaxTop() : value * barScale_;
        TakeAnchor();
    }
    left_ = horizontalScrollBar()->value();
    viewport()->update();
}

void PaneView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layout_.SetWidth(viewport()->width() - 2 * PaneLayout::kMargin);
    KeepAnchor();
}

void PaneView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layout_.SetFonts(font(), view_);
        KeepAnchor();
        viewport()->update();
    }
}

void PaneView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const auto [start, end] = std::minmax(anchor_, caret_);
    layout_.Draw(painter, event->rect(), QPointF(left_, top_), palette(), start, end);
}

void PaneView::wheelEvent(QWheelEvent* event)
{
    // By pixels, whatever a step of the scroll bar stands for.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const bool across =
        (event->modifiers() & Qt::AltModifier) || (angle.y() == 0 && angle.x() != 0);
    qreal delta = 0;
    if (!pixels.isNull())
        delta = across ? pixels.x() : pixels.y();
    else
        delta = (across ? angle.x() : angle.y()) / 120.0 * QApplication::wheelScrollLines() *
                LineStep();
    if (across) {
        horizontalScrollBar()->setValue(left_ - static_cast<int>(delta));
    } else {
        ScrollTo(top_ - delta);
    }
    event->accept();
}

void PaneView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        Copy();
    } else if (event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        ScrollTo(0);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        ScrollTo(MaxTop());
    } else if (event->key() == Qt::Key_PageUp) {
        ScrollTo(top_ - viewport()->height());
    } else if (event->key() == Qt::Key_PageDown) {
        ScrollTo(top_ + viewport()->height());
    } else if (event->key() == Qt::Key_Up) {
        ScrollTo(top_ - LineStep());
    } else if (event->key() == Qt::Key_Down) {
        ScrollTo(top_ + LineStep());
    } else if (event->key() == Qt::Key_Left) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Right) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        event->ignore();  // for the window: Escape, shortcuts
        return;
    }
    event->accept();
}

PanePosition PaneView::PositionAt(const QPoint& point)
{
    return layout_.HitTest(QPointF(point.x() + left_, point.y() + top_));
}

void PaneView::Select(PanePosition anchor, PanePosition caret)
{
    anchor_ = anchor;
    caret_ = caret;
    viewport()->update();
}

void PaneView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const PanePosition at = PositionAt(event->position().toPoint());
    Select(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
    selecting_ = true;
}

void PaneView::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_) return;
    const QPoint point = event->position().toPoint();
    // Dragged past the top or the bottom: the text follows.
    if (point.y() < 0) ScrollTo(top_ + point.y());
    if (point.y() > viewport()->height()) ScrollTo(top_ + point.y() - viewport()->height());
    Select(anchor_, PositionAt(point));
}

void PaneView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !selecting_) return;
    selecting_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void PaneView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The word under the pointer.
    const PanePosition at = PositionAt(event->position().toPoint());
    const QString text = text_->Text(at.paragraph);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(std::min<int>(at.offset, static_cast<int>(text.size())));
    const qsizetype start =
        words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            ? words.position()
            : words.toPreviousBoundary();
    words.setPosition(std::max<qsizetype>(start, 0));
    const qsizetype end = words.toNextBoundary();
    if (start < 0 || end < 0) return;
    Select({at.paragraph, static_cast<int>(start)}, {at.paragraph, static_cast<int>(end)});
}

QString PaneView::SelectedText() const
{
    const auto [start, end] = std::minmax(anchor_, caret_);
    if (!(start < end)) return {};
    return text_->Range(start.paragraph, start.offset, end.paragraph, end.offset);
}

void PaneView::SelectAll()
{
    const std::size_t last = text_->ParagraphCount() - 1;
    Select({0, 0}, {last, text_->Length(last)});
}

void PaneView::Copy() const
{
    if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

QMenu* PaneView::CreateStandardContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(tr("&Copy"), this, &PaneView::Copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    QAction* all = menu->addAction(tr("Select All"), this, &PaneView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    return menu;
}

void PaneView::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(CreateStandardContextMenu());
    menu->exec(event->globalPos());
}

}  // namespace acip
