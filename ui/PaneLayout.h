#pragma once

// The lines of a pane's text (PaneText): where each paragraph's lines break, how tall each
// paragraph is, and where it is.
//
// Lines wrap at the pane's width at word boundaries. Tibetan set in the glyph fonts breaks only
// after a tsheg, a shad or a space, so that no syllable is cut (Unicode's line breaking, applied
// to the glyph codes as the characters they are read as, would cut syllables before many vowel
// signs); other text breaks where Unicode's line breaking allows. A word wider than the pane runs
// on past its edge, within reach of the horizontal scroll bar.
//
// A paragraph is laid out when it is first drawn or asked about, and its lines are kept only
// while it is among the paragraphs used last (those near the view); until it has been laid out
// it counts with a height estimated from its length, so that showing a document costs time and
// memory for what is seen, not for its whole length. The rest is laid out from the top in short
// slices while the window is idle, its lines dropped as soon as its height is known; each slice
// is told with Relaid(), so that the pane can keep the text at its top in place.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QBasicTimer>
#include <QFont>
#include <QObject>
#include <QTextCharFormat>
#include <QTextLayout>

class QPainter;
class QPalette;

namespace acip {

class PaneText;

// A place in a pane's text: a paragraph and a character in it.
struct PanePosition {
    std::size_t paragraph = 0;
    int offset = 0;
    auto operator<=>(const PanePosition&) const = default;
};

// A font that a pane shows its text in instead of the fonts that the text gives: family and cell
// height in pixels. With glyphFontsKept, only text in the glyph fonts and text without a font
// of its own takes it, and text in a glyph font keeps its family (the three glyph fonts are one
// design, whose codes draw other glyphs in each).
struct ViewFont {
    QString family;
    int cellHeight = 0;
    bool glyphFontsKept = false;
    bool operator==(const ViewFont&) const = default;
};

class PaneLayout : public QObject {
    Q_OBJECT

public:
    // The room between the text and the pane's edges.
    static constexpr qreal kMargin = 4;

    PaneLayout();
    ~PaneLayout() override;

    // The text to lay out, laid out anew from the start; null: none. It stays the caller's.
    void SetText(const PaneText* text);
    // The text has grown at its end: its last paragraph, and any after it that are new.
    void Appended();
    // The width that lines wrap at, margins excluded; the font of text without a font of its
    // own, and the view font, if any. A change lays everything out anew.
    void SetWidth(qreal width);
    void SetFonts(const QFont& base, const std::optional<ViewFont>& view);

    // The size of the whole text, margins included: the wrapping width or the widest line, and
    // the heights of the paragraphs (estimated for those not laid out yet).
    qreal Width() const;
    qreal Height() const;
    qreal Top(std::size_t paragraph) const;
    // The paragraph at height y (the first or the last one beyond the text).
    std::size_t ParagraphAt(qreal y) const;
    // The lines of paragraph, laid out if they are not; valid until the next call that lays out.
    const QTextLayout& Lines(std::size_t paragraph);
    // The place nearest to point, in the text's coordinates.
    PanePosition HitTest(const QPointF& point);
    // Draws the paragraphs seen through clip, a rectangle of the painter's, where the painter's
    // origin is at the point scroll of the text; the text from selectionStart to selectionEnd is
    // shown as selected. (The painter draws near its origin, whatever the text's size.)
    void Draw(QPainter& painter, const QRectF& clip, const QPointF& scroll, const QPalette& palette,
              PanePosition selectionStart, PanePosition selectionEnd);
    // The format that text in a style is drawn in (resolved against the base font).
    QTextCharFormat FormatOf(std::uint16_t style) const;

    // Whether every paragraph has its height from a layout, not from an estimate.
    bool IsComplete() const { return exactUntil_ >= blocks_.size(); }
    // How many paragraphs keep their lines at the moment.
    std::size_t LaidOutCount() const { return cache_.size(); }

signals:
    // The size of the whole text has changed.
    void SizeChanged();
    // A slice of the layout in the background has made heights exact, which moves what is below
    // them.
    void Relaid();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Block {
        float height = 0;    // when exact
        float width = 0;     // of the widest line, when exact
        int length = 0;      // characters
        bool exact = false;  // laid out at the current width and fonts
    };

    // What the height of a paragraph that is not laid out yet is taken to be: a line, and lines
    // in proportion to its characters.
    struct Estimate {
        qreal lineHeight = 0;
        qreal linesPerChar = 0;
    };
    // Over a run of paragraphs: the heights of those laid out, the number of the others and
    // their characters, which with the estimate give the run's height.
    struct Sums {
        double exact = 0;
        double estimated = 0;
        double length = 0;

        static Sums Of(const Block& block)
        {
            return block.exact ? Sums{block.height, 0, 0} : Sums{0, 1, double(block.length)};
        }
        Sums& operator+=(const Sums& other)
        {
            exact += other.exact;
            estimated += other.estimated;
            length += other.length;
            return *this;
        }
        Sums& operator-=(const Sums& other)
        {
            exact -= other.exact;
            estimated -= other.estimated;
            length -= other.length;
            return *this;
        }
    };
    struct Cached {
        std::unique_ptr<QTextLayout> layout;
        std::list<std::size_t>::iterator use;  // its place in uses_
    };

    void Restart();
    void UpdateEstimate();
    qreal HeightOf(const Block& block) const;
    qreal Value(const Sums& sums) const;
    void UpdateTree() const;
    void Changed(std::size_t number, const Sums& before);
    // Lays out paragraph into layout; makes its block exact.
    void LayOut(std::size_t paragraph, QTextLayout& layout);
    void Drop(std::size_t paragraph);
    void Invalidate(std::size_t first);
    void LayOutInBackground();
    void NotifySize();

    const PaneText* text_ = nullptr;
    qreal width_ = 0;
    QFont base_;
    std::optional<ViewFont> view_;
    mutable std::vector<std::optional<QTextCharFormat>> formats_;  // by style, made when needed
    std::vector<Block> blocks_;
    // A Fenwick tree over blocks_ (1-based): tree_[i] sums the blocks i - lowbit(i) .. i - 1, so
    // that a paragraph's top and the paragraph at a height take a number of steps in the
    // logarithm of the number of paragraphs. Nodes up to treeValid_ are up to date.
    mutable std::vector<Sums> tree_;
    mutable std::size_t treeValid_ = 0;
    std::size_t exactUntil_ = 0;  // blocks before it are all exact
    qreal widest_ = 0;
    // What estimates go by: the paragraphs laid out so far, their heights, lines and characters.
    Estimate estimate_;
    qreal laidOutHeight_ = 0;
    qreal laidOutLines_ = 0;
    qreal laidOutWrapped_ = 0;  // lines after the first of each paragraph
    qreal laidOutChars_ = 0;
    // The paragraphs that keep their lines, the one used last first.
    std::unordered_map<std::size_t, Cached> cache_;
    std::list<std::size_t> uses_;
    std::size_t cachedChars_ = 0;
    QBasicTimer background_;
    bool sizeNoticePending_ = false;
    qreal reportedWidth_ = -1;
    qreal reportedHeight_ = -1;
};

}  // namespace acip
