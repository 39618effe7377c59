#include "ui/PaneLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimerEvent>

#include "encoding/Characters.h"
#include "encoding/GlyphEncoding.h"
#include "platform/qt/Fonts.h"
#include "ui/PaneText.h"

namespace acip {

namespace {

// Wide enough for any line that is not wrapped.
constexpr qreal kUnbounded = 1e7;
// How long one slice of layout in the background may take, so that the window stays responsive.
constexpr qint64 kSliceNanoseconds = 4'000'000;
// How long the layout in the background waits after the text last grew: a load goes first.
constexpr int kQuietMilliseconds = 50;
// The paragraphs that keep their lines: the ones used last, up to this many and this many
// characters in all (the screens around the view; a paragraph is never cut from the cache while
// it is being drawn, which takes one at a time).
constexpr std::size_t kCachedParagraphs = 512;
constexpr std::size_t kCachedChars = 1 << 20;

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

// Where a line of a paragraph may start: breaks[p] for 0 < p < length. Empty when the paragraph
// has no text in a glyph font, whose lines Qt's own word wrapping breaks rightly. glyphs gives
// the break characters of each run's font, or null.
std::vector<char> LineBreaks(const QString& text, const std::vector<PaneText::Run>& runs,
                             const std::vector<const GlyphBreaks*>& glyphs)
{
    const qsizetype length = text.size();
    bool anyGlyphs = false;
    bool anyOther = false;
    for (std::size_t r = 0; r < runs.size(); ++r) (glyphs[r] ? anyGlyphs : anyOther) = true;
    if (!anyGlyphs) return {};

    std::vector<char> breaks(static_cast<std::size_t>(length) + 1, 0);
    if (anyOther) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < length;
             at = finder.toNextBoundary())
            breaks[static_cast<std::size_t>(at)] = 1;
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (!glyphs[r]) continue;
        for (qsizetype i = runs[r].start; i < runs[r].start + runs[r].length && i < length; ++i) {
            const QChar c = text[i];
            breaks[static_cast<std::size_t>(i) + 1] =
                glyphs[r]->BreaksAfter(c) || c == QChar::LineSeparator;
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

PaneLayout::PaneLayout() = default;

PaneLayout::~PaneLayout() = default;

void PaneLayout::SetText(const PaneText* text)
{
    text_ = text;
    formats_.clear();
    Restart();
}

void PaneLayout::SetWidth(qreal width)
{
    width = std::max<qreal>(width, 0);
    if (width == width_) return;
    width_ = width;
    Restart();
}

void PaneLayout::SetFonts(const QFont& base, const std::optional<ViewFont>& view)
{
    if (base == base_ && view == view_) return;
    base_ = base;
    view_ = view;
    formats_.clear();
    Restart();
}

void PaneLayout::Restart()
{
    cache_.clear();
    uses_.clear();
    cachedChars_ = 0;
    const std::size_t count = text_ ? text_->ParagraphCount() : 0;
    blocks_.assign(count, Block{});
    for (std::size_t p = 0; p < count; ++p) blocks_[p].length = text_->Length(p);
    treeValid_ = 0;
    exactUntil_ = 0;
    widest_ = 0;
    laidOutHeight_ = laidOutLines_ = laidOutWrapped_ = laidOutChars_ = 0;
    UpdateEstimate();
    Invalidate(0);
    NotifySize();
}

void PaneLayout::Appended()
{
    if (!text_) return;
    const std::size_t old = blocks_.size();
    const std::size_t count = text_->ParagraphCount();
    // The paragraph that was last may have grown.
    const std::size_t first = old > 0 ? old - 1 : 0;
    if (old > 0) {
        Drop(first);
        blocks_[first] = Block{};
        blocks_[first].length = text_->Length(first);
    }
    blocks_.resize(count);
    for (std::size_t p = old; p < count; ++p) blocks_[p].length = text_->Length(p);
    treeValid_ = std::min(treeValid_, first);
    exactUntil_ = std::min(exactUntil_, first);
    background_.start(kQuietMilliseconds, this);
    NotifySize();
}

QTextCharFormat PaneLayout::FormatOf(std::uint16_t style) const
{
    if (style >= formats_.size())
        formats_.resize(std::max<std::size_t>(text_->StyleCount(), style + 1));
    std::optional<QTextCharFormat>& made = formats_[style];
    if (made) return *made;

    const PaneText::Style& given = text_->StyleOf(style);
    QFont font = base_;
    if (!given.family.isEmpty()) font.setFamilies({given.family});
    if (given.halfPoints > 0) font.setPointSizeF(given.halfPoints / 2.0);
    if (view_) {
        const bool glyphFont = GlyphBreaks::Of(given.family) != nullptr;
        if (!view_->glyphFontsKept || glyphFont || given.family.isEmpty()) {
            QFont shown(view_->family);
            qt::SetFontHeight(shown, view_->cellHeight);
            font.setFamilies({view_->glyphFontsKept && glyphFont ? given.family : view_->family});
            font.setPixelSize(shown.pixelSize());
        }
    }
    font.setWeight(given.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(given.italic);
    font.setUnderline(given.underline);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    made = format;
    return format;
}

void PaneLayout::UpdateEstimate()
{
    const QFontMetricsF metrics(text_ && text_->StyleCount() > 0 ? FormatOf(0).font() : base_);
    estimate_.lineHeight = laidOutLines_ > 0 ? laidOutHeight_ / laidOutLines_ : metrics.height();
    if (width_ <= 0)
        estimate_.linesPerChar = 0;
    else if (laidOutChars_ > 0)
        estimate_.linesPerChar = laidOutWrapped_ / laidOutChars_;
    else
        estimate_.linesPerChar = metrics.averageCharWidth() / width_;
}

qreal PaneLayout::HeightOf(const Block& block) const
{
    return Value(Sums::Of(block));
}

qreal PaneLayout::Value(const Sums& sums) const
{
    return sums.exact +
           estimate_.lineHeight * (sums.estimated + estimate_.linesPerChar * sums.length);
}

void PaneLayout::UpdateTree() const
{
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

void PaneLayout::Changed(std::size_t number, const Sums& before)
{
    if (number >= treeValid_) return;  // not in the tree yet
    Sums change = Sums::Of(blocks_[number]);
    change -= before;
    for (std::size_t i = number + 1; i <= treeValid_; i += i & -i) tree_[i] += change;
}

qreal PaneLayout::Top(std::size_t paragraph) const
{
    UpdateTree();
    Sums sums;
    for (std::size_t i = std::min(paragraph, blocks_.size()); i > 0; i -= i & -i) sums += tree_[i];
    return kMargin + Value(sums);
}

std::size_t PaneLayout::ParagraphAt(qreal y) const
{
    UpdateTree();
    const std::size_t count = blocks_.size();
    if (count == 0) return 0;
    // The paragraphs that end at y or above it, found down the tree from its widest nodes.
    std::size_t above = 0;
    Sums sums;
    std::size_t step = 1;
    while (step * 2 <= count) step *= 2;
    for (; step > 0; step /= 2) {
        if (above + step > count) continue;
        Sums wider = sums;
        wider += tree_[above + step];
        if (kMargin + Value(wider) <= y) {
            above += step;
            sums = wider;
        }
    }
    return std::min(above, count - 1);
}

qreal PaneLayout::Width() const
{
    return std::max(width_, widest_) + 2 * kMargin;
}

qreal PaneLayout::Height() const
{
    return Top(blocks_.size()) + kMargin;
}

const QTextLayout& PaneLayout::Lines(std::size_t paragraph)
{
    const auto found = cache_.find(paragraph);
    if (found != cache_.end()) {
        uses_.splice(uses_.begin(), uses_, found->second.use);
        return *found->second.layout;
    }
    const qreal before = HeightOf(blocks_[paragraph]);
    auto layout = std::make_unique<QTextLayout>();
    LayOut(paragraph, *layout);
    if (blocks_[paragraph].height != before) {
        // Told from the event loop: heights change while the pane draws or asks where text is.
        if (!sizeNoticePending_) {
            sizeNoticePending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    sizeNoticePending_ = false;
                    NotifySize();
                },
                Qt::QueuedConnection);
        }
    }
    uses_.push_front(paragraph);
    cachedChars_ += static_cast<std::size_t>(blocks_[paragraph].length);
    const QTextLayout& lines = *layout;
    cache_.emplace(paragraph, Cached{std::move(layout), uses_.begin()});
    while (uses_.size() > 1 && (uses_.size() > kCachedParagraphs || cachedChars_ > kCachedChars))
        Drop(uses_.back());
    return lines;
}

void PaneLayout::Drop(std::size_t paragraph)
{
    const auto found = cache_.find(paragraph);
    if (found == cache_.end()) return;
    cachedChars_ -= std::min(cachedChars_, static_cast<std::size_t>(blocks_[paragraph].length));
    uses_.erase(found->second.use);
    cache_.erase(found);
}

void PaneLayout::LayOut(std::size_t paragraph, QTextLayout& layout)
{
    Block& info = blocks_[paragraph];
    const Sums before = Sums::Of(info);
    const QString text = text_->Text(paragraph);
    const std::vector<PaneText::Run> runs = text_->Runs(paragraph);
    QList<QTextLayout::FormatRange> formats;
    std::vector<const GlyphBreaks*> glyphs;
    for (const PaneText::Run& run : runs) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        range.format = FormatOf(run.style);
        glyphs.push_back(GlyphBreaks::Of(range.format.font().family()));
        formats << range;
    }
    const std::vector<char> breaks =
        width_ > 0 ? LineBreaks(text, runs, glyphs) : std::vector<char>();

    layout.setText(text);
    layout.setFont(base_);
    layout.setFormats(formats);
    QTextOption option;
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);  // lines are placed below, after they are broken
    if (width_ <= 0)
        option.setWrapMode(QTextOption::NoWrap);
    else
        option.setWrapMode(breaks.empty() ? QTextOption::WordWrap : QTextOption::WrapAnywhere);
    layout.setTextOption(option);

    qreal y = 0;
    qreal widest = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (width_ <= 0)
            line.setLineWidth(kUnbounded);
        else if (breaks.empty())
            line.setLineWidth(width_);
        else
            FitLine(line, width_, breaks);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();

    // Alignment, within the wrapping width.
    const Qt::Alignment alignment =
        QStyle::visualAlignment(option.textDirection(), text_->Alignment(paragraph));
    if (width_ > 0 && (alignment & (Qt::AlignRight | Qt::AlignHCenter))) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine line = layout.lineAt(i);
            const qreal free = std::max<qreal>(width_ - line.naturalTextWidth(), 0);
            line.setPosition(
                QPointF((alignment & Qt::AlignRight) ? free : free / 2, line.position().y()));
        }
    }

    const bool counted = info.exact;  // in what the estimates go by, laid out before
    info.length = static_cast<int>(text.size());
    info.height = static_cast<float>(y);
    info.width = static_cast<float>(widest);
    info.exact = true;
    Changed(paragraph, before);
    widest_ = std::max(widest_, widest);
    if (counted) return;
    laidOutHeight_ += y;
    laidOutLines_ += lines;
    if (width_ > 0 && lines > 1) laidOutWrapped_ += lines - 1;
    laidOutChars_ += static_cast<qreal>(text.size());
}

PanePosition PaneLayout::HitTest(const QPointF& point)
{
    if (blocks_.empty()) return {};
    if (point.y() < kMargin) return {ParagraphAt(0), 0};
    const std::size_t paragraph = ParagraphAt(point.y());
    const QTextLayout& lines = Lines(paragraph);
    const QPointF at = point - QPointF(kMargin, Top(paragraph));
    if (lines.lineCount() == 0) return {paragraph, 0};
    if (at.y() >= blocks_[paragraph].height && paragraph + 1 == blocks_.size())
        return {paragraph, blocks_[paragraph].length};
    QTextLine line = lines.lineAt(0);
    for (int i = 0; i < lines.lineCount(); ++i) {
        const QTextLine candidate = lines.lineAt(i);
        if (at.y() >= candidate.y()) line = candidate;
    }
    return {paragraph, line.xToCursor(at.x())};
}

void PaneLayout::Draw(QPainter& painter, const QRectF& clip, const QPointF& scroll,
                      const QPalette& palette, PanePosition selectionStart,
                      PanePosition selectionEnd)
{
    if (blocks_.empty()) return;
    painter.save();
    painter.setPen(palette.color(QPalette::Text));
    QTextCharFormat selected;
    selected.setBackground(palette.brush(QPalette::Highlight));
    selected.setForeground(palette.brush(QPalette::HighlightedText));
    const std::size_t first = ParagraphAt(scroll.y() + clip.top());
    // Where the paragraph's top is in the painter's coordinates.
    qreal top = Top(first) - scroll.y();
    for (std::size_t p = first; p < blocks_.size() && top <= clip.bottom(); ++p) {
        const QTextLayout& lines = Lines(p);
        QList<QTextLayout::FormatRange> selections;
        if (selectionStart < selectionEnd && selectionStart.paragraph <= p &&
            p <= selectionEnd.paragraph) {
            QTextLayout::FormatRange range;
            range.start = p == selectionStart.paragraph ? selectionStart.offset : 0;
            const int end = p == selectionEnd.paragraph ? selectionEnd.offset
                                                        : static_cast<int>(lines.text().size());
            range.length = end - range.start;
            range.format = selected;
            if (range.length > 0) selections << range;
        }
        lines.draw(&painter, QPointF(kMargin - scroll.x(), top), selections, clip);
        top += blocks_[p].height;
    }
    painter.restore();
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
        QObject::timerEvent(event);
        return;
    }
    background_.stop();
    LayOutInBackground();
}

void PaneLayout::LayOutInBackground()
{
    QElapsedTimer clock;
    clock.start();
    UpdateTree();
    QTextLayout scratch;
    while (exactUntil_ < blocks_.size() && clock.nsecsElapsed() < kSliceNanoseconds) {
        if (!blocks_[exactUntil_].exact) LayOut(exactUntil_, scratch);
        ++exactUntil_;
    }
    scratch.clearLayout();
    UpdateEstimate();
    NotifySize();
    emit Relaid();
    if (!IsComplete()) background_.start(0, this);
}

void PaneLayout::NotifySize()
{
    const qreal width = Width();
    const qreal height = Height();
    if (width == reportedWidth_ && height == reportedHeight_) return;
    reportedWidth_ = width;
    reportedHeight_ = height;
    emit SizeChanged();
}

}  // namespace acip
