#include "ui/PaneLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimerEvent>

#include "encoding/Characters.h"
#include "encoding/GlyphEncoding.h"

namespace acip {

namespace {

// Wide enough for any line that is not wrapped.
constexpr qreal kUnbounded = 1e7;
// How long one slice of layout in the background may take, so that the window stays responsive.
constexpr qint64 kSliceNanoseconds = 4'000'000;

// The characters after which a line may break in text set in one of the glyph fonts: those
// that stand for a character after which a line of Tibetan may break (BreaksAfter: a tsheg, a
// shad, a space). Characters are the codes read as Mac Roman, as documents declare them and as
// the fonts' character maps are keyed.
class GlyphBreaks {
public:
    // The break characters of the glyph font of that family, or null for any other family.
    static const GlyphBreaks* Of(const QString& family)
    {
        static const std::array<GlyphBreaks, 3> fonts{GlyphBreaks(glyphs::kMainFont),
                                                      GlyphBreaks(glyphs::kThirdFont),
                                                      GlyphBreaks(glyphs::kExtensionFont)};
        // The families that documents give RTF fonts 42, 44 and 46.
        if (family == QLatin1String("Zhonkar")) return &fonts[0];
        if (family == QLatin1String("Zhonmig")) return &fonts[1];
        if (family == QLatin1String("ZhonkarPlus")) return &fonts[2];
        return nullptr;
    }

    bool BreaksAfter(QChar c) const
    {
        return std::binary_search(after_.begin(), after_.end(), c.unicode());
    }

private:
    explicit GlyphBreaks(int font)
    {
        const GlyphEncoding& encoding = GlyphEncoding::Shipped();
        QStringDecoder macRoman("macintosh");
        for (int code = 32; code < 256; ++code) {
            const GlyphEncoding::Glyph* glyph =
                encoding.Find(font, static_cast<std::uint8_t>(code));
            if (!glyph || glyph->text.size() != 1 || !acip::BreaksAfter(glyph->text.front()))
                continue;
            const char byte = static_cast<char>(code);
            const QString c = macRoman.decode(QByteArrayView(&byte, 1));
            if (c.size() == 1) after_.push_back(c.front().unicode());
        }
        std::sort(after_.begin(), after_.end());
    }

    std::vector<char16_t> after_;
};

QString FamilyOf(const QTextCharFormat& format, const QTextDocument& document)
{
    const QStringList families = format.fontFamilies().toStringList();
    return families.isEmpty() ? document.defaultFont().family() : families.first();
}

// Where a line of block may start: breaks[p] for 0 < p < length. Empty when the block has no
// text in a glyph font, whose lines Qt's own word wrapping breaks rightly.
std::vector<char> LineBreaks(const QTextBlock& block, const QString& text)
{
    const qsizetype length = text.size();
    struct Run {
        qsizetype start, end;
        const GlyphBreaks* glyphs;
    };
    std::vector<Run> runs;
    bool anyGlyphs = false;
    bool anyOther = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const qsizetype start = fragment.position() - block.position();
        const GlyphBreaks* glyphs =
            GlyphBreaks::Of(FamilyOf(fragment.charFormat(), *block.document()));
        runs.push_back({start, start + fragment.length(), glyphs});
        (glyphs ? anyGlyphs : anyOther) = true;
    }
    if (!anyGlyphs) return {};

    std::vector<char> breaks(static_cast<std::size_t>(length) + 1, 0);
    if (anyOther) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < length;
             at = finder.toNextBoundary())
            breaks[static_cast<std::size_t>(at)] = 1;
    }
    for (const Run& run : runs) {
        if (!run.glyphs) continue;
        for (qsizetype i = run.start; i < run.end && i < length; ++i) {
            const QChar c = text[i];
            breaks[static_cast<std::size_t>(i) + 1] =
                run.glyphs->BreaksAfter(c) || c == QChar::LineSeparator;
        }
    }
    return breaks;
}

// Lays line out to end at the last place in breaks that fits into width; a word wider than
// width runs on to the next place.
void FitLine(QTextLine& line, qreal width, const std::vector<char>& breaks)
{
    const auto length = static_cast<int>(breaks.size()) - 1;
    line.setLineWidth(width);  // as much as fits, ending after any character
    const int start = line.textStart();
    const int end = start + line.textLength();
    if (end >= length || breaks[static_cast<std::size_t>(end)]) return;

    int to = end - 1;
    while (to > start && !breaks[static_cast<std::size_t>(to)]) --to;
    if (to == start) {
        to = end + 1;
        while (to < length && !breaks[static_cast<std::size_t>(to)]) ++to;
        line.setLineWidth(kUnbounded);
        if (to >= start + line.textLength()) return;
    }
    // The line fits the text up to the break, but not the first character after it.
    const qreal left = line.cursorToX(start);
    const qreal atBreak = line.cursorToX(to) - left;
    const qreal next = std::max<qreal>(line.cursorToX(to + 1) - left - atBreak, 0);
    line.setLineWidth(atBreak + next / 2);
    // A glyph that reaches past its advance can keep the text from fitting: allow for it.
    if (line.textStart() + line.textLength() < to) line.setLineWidth(atBreak + next * 0.95);
}

}  // namespace

PaneLayout::PaneLayout(QTextEdit& pane) : QAbstractTextDocumentLayout(pane.document()), pane_(pane)
{
    pane.document()->setDocumentLayout(this);
}

qreal PaneLayout::Margin() const
{
    return document()->documentMargin();
}

qreal PaneLayout::WrapWidth() const
{
    const QTextOption::WrapMode mode = document()->defaultTextOption().wrapMode();
    if (mode == QTextOption::NoWrap || mode == QTextOption::ManualWrap) return 0;
    return std::max<qreal>(document()->pageSize().width() - 2 * Margin(), 0);
}

void PaneLayout::UpdateEstimate()
{
    const QFontMetricsF metrics(document()->defaultFont());
    const qreal width = WrapWidth();
    estimate_.lineHeight = laidOutLines_ > 0 ? laidOutHeight_ / laidOutLines_ : metrics.height();
    if (width <= 0)
        estimate_.linesPerChar = 0;
    else if (laidOutChars_ > 0)
        estimate_.linesPerChar = laidOutWrapped_ / laidOutChars_;
    else
        estimate_.linesPerChar = metrics.averageCharWidth() / width;
}

qreal PaneLayout::Height(const Block& block) const
{
    return Value(Sums::Of(block));
}

qreal PaneLayout::Value(const Sums& sums) const
{
    return sums.exact +
           estimate_.lineHeight * (sums.estimated + estimate_.linesPerChar * sums.length);
}

void PaneLayout::Sync() const
{
    // Inside an edit block Qt asks about blocks before it tells what the edit changed.
    const auto count = static_cast<std::size_t>(document()->blockCount());
    if (blocks_.size() == count) return;
    blocks_.assign(count, Block{});
    std::size_t number = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && number < count;
         block = block.next())
        blocks_[number++].length = block.length() - 1;
    treeValid_ = 0;
    exactUntil_ = 0;
}

void PaneLayout::UpdateTree() const
{
    Sync();
    const std::size_t count = blocks_.size();
    tree_.resize(count + 1);
    for (std::size_t i = treeValid_ + 1; i <= count; ++i) {
        // Node i sums blocks i - lowbit(i) .. i - 1: its own block and the nodes below it.
        Sums sums = Sums::Of(blocks_[i - 1]);
        for (std::size_t below = 1; below < (i & -i); below <<= 1) sums += tree_[i - below];
        tree_[i] = sums;
    }
    treeValid_ = count;
}

void PaneLayout::Changed(std::size_t number, const Sums& before) const
{
    if (number >= treeValid_) return;  // not in the tree yet
    Sums change = Sums::Of(blocks_[number]);
    change -= before;
    for (std::size_t i = number + 1; i <= treeValid_; i += i & -i) tree_[i] += change;
}

qreal PaneLayout::Top(int number) const
{
    UpdateTree();
    Sums sums;
    for (auto i = static_cast<std::size_t>(std::clamp<qsizetype>(number, 0, blocks_.size())); i > 0;
         i -= i & -i)
        sums += tree_[i];
    return Margin() + Value(sums);
}

int PaneLayout::BlockAt(qreal y) const
{
    UpdateTree();
    const std::size_t count = blocks_.size();
    if (count == 0) return 0;
    // The blocks that end at y or above it, found down the tree from its widest nodes.
    std::size_t above = 0;
    Sums sums;
    std::size_t step = 1;
    while (step * 2 <= count) step *= 2;
    for (; step > 0; step /= 2) {
        if (above + step > count) continue;
        Sums wider = sums;
        wider += tree_[above + step];
        if (Margin() + Value(wider) <= y) {
            above += step;
            sums = wider;
        }
    }
    return static_cast<int>(std::min(above, count - 1));
}

QSizeF PaneLayout::documentSize() const
{
    const qreal margin = Margin();
    const qreal width = std::max<qreal>(document()->pageSize().width(), widest_ + 2 * margin);
    return {width, Top(static_cast<int>(blocks_.size())) + margin};
}

QRectF PaneLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame()) return {};
    return {QPointF(0, 0), documentSize()};
}

QRectF PaneLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid() || block.document() != document()) return {};
    const Block& info = LaidOut(block);
    const int number = block.blockNumber();
    return {Margin(), Top(number), std::max<qreal>(info.width, WrapWidth()), info.height};
}

const PaneLayout::Block& PaneLayout::LaidOut(const QTextBlock& block) const
{
    Sync();
    const auto number = static_cast<std::size_t>(block.blockNumber());
    Block& info = blocks_[number];
    if (info.exact && block.layout()->lineCount() > 0) return info;
    const qreal before = Height(info);
    LayOut(block, number);
    if (info.height != before) SizeMayHaveChanged();
    return info;
}

void PaneLayout::LayOut(const QTextBlock& block, std::size_t number) const
{
    Block& info = blocks_[number];
    const Sums before = Sums::Of(info);
    QTextLayout* layout = block.layout();
    const QString text = block.text();
    const qreal width = WrapWidth();
    const std::vector<char> breaks = width > 0 ? LineBreaks(block, text) : std::vector<char>();

    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(block.textDirection());
    option.setAlignment(Qt::AlignLeft);  // lines are placed below, after they are broken
    if (width <= 0)
        option.setWrapMode(QTextOption::NoWrap);
    else
        option.setWrapMode(breaks.empty() ? QTextOption::WordWrap : QTextOption::WrapAnywhere);
    layout->setTextOption(option);

    qreal y = 0;
    qreal widest = 0;
    int lines = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        if (width <= 0)
            line.setLineWidth(kUnbounded);
        else if (breaks.empty())
            line.setLineWidth(width);
        else
            FitLine(line, width, breaks);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout->endLayout();

    // Alignment: within the wrapping width, or the page when lines are not wrapped.
    const qreal room = width > 0 ? width : document()->pageSize().width() - 2 * Margin();
    const Qt::Alignment alignment =
        QStyle::visualAlignment(block.textDirection(), block.blockFormat().alignment());
    if (room > 0 && (alignment & (Qt::AlignRight | Qt::AlignHCenter))) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            const qreal free = std::max<qreal>(room - line.naturalTextWidth(), 0);
            line.setPosition(
                QPointF((alignment & Qt::AlignRight) ? free : free / 2, line.position().y()));
        }
    }

    info.length = static_cast<int>(text.size());
    info.height = static_cast<float>(y);
    info.width = static_cast<float>(widest);
    info.exact = true;
    Changed(number, before);
    widest_ = std::max(widest_, widest);
    laidOutHeight_ += y;
    laidOutLines_ += lines;
    if (width > 0 && lines > 1) laidOutWrapped_ += lines - 1;
    laidOutChars_ += static_cast<qreal>(text.size());
}

void PaneLayout::draw(QPainter* painter, const PaintContext& context)
{
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(), documentSize());
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    const int first = BlockAt(clip.top());
    qreal top = Top(first);
    for (QTextBlock block = document()->findBlockByNumber(first);
         block.isValid() && top <= clip.bottom(); block = block.next()) {
        const qreal height = LaidOut(block).height;
        const QPointF origin(Margin(), top);
        top += height;
        const int from = block.position();
        const int to = from + block.length();

        QList<QTextLayout::FormatRange> selections;
        for (const Selection& selection : context.selections) {
            const int start = std::max(selection.cursor.selectionStart(), from);
            const int end = std::min(selection.cursor.selectionEnd(), to);
            const bool fullWidth = selection.format.boolProperty(QTextFormat::FullWidthSelection);
            if (start < end || (fullWidth && selection.cursor.position() >= from &&
                                selection.cursor.position() < to)) {
                QTextLayout::FormatRange range;
                range.start =
                    fullWidth && start >= end ? selection.cursor.position() - from : start - from;
                range.length = std::max(end - start, fullWidth ? 1 : 0);
                range.format = selection.format;
                selections << range;
            }
        }
        block.layout()->draw(painter, origin, selections, clip);
        if (context.cursorPosition >= from && context.cursorPosition < to) {
            bool given = false;
            const int cursorWidth = property("cursorWidth").toInt(&given);  // set by the pane
            block.layout()->drawCursor(painter, origin, context.cursorPosition - from,
                                       given ? cursorWidth : 1);
        }
    }
    painter->restore();
}

int PaneLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    if (blocks_.empty()) return -1;
    const int number = BlockAt(point.y());
    const QTextBlock block = document()->findBlockByNumber(number);
    if (!block.isValid()) return -1;
    const Block& info = LaidOut(block);
    const QPointF at = point - QPointF(Margin(), Top(number));
    const QTextLayout* layout = block.layout();
    if (accuracy == Qt::ExactHit && (at.y() < 0 || at.y() >= info.height)) return -1;

    QTextLine line = layout->lineAt(0);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine candidate = layout->lineAt(i);
        if (at.y() >= candidate.y()) line = candidate;
    }
    if (!line.isValid()) return block.position();
    if (accuracy == Qt::ExactHit &&
        (at.x() < line.x() || at.x() >= line.x() + line.naturalTextWidth()))
        return -1;
    return block.position() + line.xToCursor(at.x());
}

void PaneLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    const QTextDocument& doc = *document();
    const auto count = static_cast<std::size_t>(doc.blockCount());
    const QTextBlock firstBlock = doc.findBlock(std::min(from, doc.characterCount() - 1));
    std::size_t first = 0;
    std::size_t changed = count;
    if (from == 0 && charsAdded >= doc.characterCount()) {
        // All of it: a new text, or new fonts, width or text options.
        blocks_.assign(count, Block{});
        widest_ = 0;
        laidOutHeight_ = laidOutLines_ = laidOutWrapped_ = laidOutChars_ = 0;
    } else {
        // The blocks from first on that the change touched replaced as many old ones, less the
        // blocks that it added.
        QTextBlock lastBlock = doc.findBlock(from + charsAdded);
        if (!lastBlock.isValid()) lastBlock = doc.lastBlock();
        first = static_cast<std::size_t>(firstBlock.blockNumber());
        changed = static_cast<std::size_t>(lastBlock.blockNumber()) - first + 1;
        const auto replaced =
            static_cast<qsizetype>(changed) -
            (static_cast<qsizetype>(count) - static_cast<qsizetype>(blocks_.size()));
        if (replaced < 0 || first + static_cast<std::size_t>(replaced) > blocks_.size()) {
            blocks_.assign(count, Block{});  // out of step: start again
            first = 0;
            changed = count;
        } else {
            const auto at = blocks_.begin() + static_cast<std::ptrdiff_t>(first);
            blocks_.insert(blocks_.erase(at, at + replaced), changed, Block{});
        }
    }
    std::size_t number = first;
    for (QTextBlock block = doc.findBlockByNumber(static_cast<int>(first));
         block.isValid() && number < first + changed; block = block.next(), ++number) {
        blocks_[number].length = block.length() - 1;
        block.layout()->clearLayout();
    }
    if (first == 0 && changed == count) UpdateEstimate();
    anchorValue_ = -1;  // block numbers may have moved
    Invalidate(first);
    NotifySize();
    emit update();
}

void PaneLayout::Invalidate(std::size_t first)
{
    treeValid_ = std::min(treeValid_, first);
    exactUntil_ = std::min(exactUntil_, first);
    if (!IsComplete() && !background_.isActive()) background_.start(0, this);
}

void PaneLayout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != background_.timerId()) {
        QAbstractTextDocumentLayout::timerEvent(event);
        return;
    }
    background_.stop();
    LayOutInBackground();
}

void PaneLayout::LayOutInBackground()
{
    // The block at the top of the pane keeps its place on the screen. Its offset is kept as
    // it was first taken, so that rounding to whole pixels adds up to nothing over many slices.
    QScrollBar* bar = pane_.verticalScrollBar();
    if (bar->value() != anchorValue_) {
        anchor_ = BlockAt(bar->value());
        anchorOffset_ = bar->value() - Top(anchor_);
    }

    QElapsedTimer clock;
    clock.start();
    UpdateTree();
    QTextBlock block = document()->findBlockByNumber(static_cast<int>(exactUntil_));
    while (block.isValid() && exactUntil_ < blocks_.size() &&
           clock.nsecsElapsed() < kSliceNanoseconds) {
        if (!blocks_[exactUntil_].exact) {
            LayOut(block, exactUntil_);
            block.layout()->clearLayout();  // the lines come back when the block is drawn
        }
        ++exactUntil_;
        block = block.next();
    }
    UpdateEstimate();
    NotifySize();
    bar->setValue(static_cast<int>(std::lround(Top(anchor_) + anchorOffset_)));
    anchorValue_ = bar->value();
    if (!IsComplete()) background_.start(0, this);
}

void PaneLayout::NotifySize()
{
    const QSizeF size = documentSize();
    if (size == reportedSize_) return;
    reportedSize_ = size;
    emit documentSizeChanged(size);
}

void PaneLayout::SizeMayHaveChanged() const
{
    if (sizeNoticePending_) return;
    sizeNoticePending_ = true;
    // Told from the event loop: the size changes while the pane draws or asks where text is.
    QMetaObject::invokeMethod(
        const_cast<PaneLayout*>(this),
        [this] {
            sizeNoticePending_ = false;
            const_cast<PaneLayout*>(this)->NotifySize();
        },
        Qt::QueuedConnection);
}

}  // namespace acip
