#pragma once

// The layout of the window's panes, in place of Qt's rich-text layout.
//
// Lines wrap at the pane's width at word boundaries. Tibetan set in the glyph fonts breaks only
// after a tsheg, a shad or a space, so that no syllable is cut (Unicode's line breaking, applied
// to the glyph codes as the characters they are read as, would cut syllables before many vowel
// signs); other text breaks where Unicode's line breaking allows. A word wider than the pane runs
// on past its edge, within reach of the horizontal scroll bar.
//
// A block (paragraph) is laid out when it is first drawn or asked about; until then it counts
// with a height estimated from its length, so that showing a document costs time for what is
// seen, not for its whole length. The rest is laid out from the top in short slices while the
// window is idle; the text at the top of the pane stays in place as the heights above it come
// right.

#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>

class QTextEdit;

namespace acip {

class PaneLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT

public:
    // Becomes the layout of pane's document, which owns it.
    explicit PaneLayout(QTextEdit& pane);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Whether every block has its height from a layout, not from an estimate.
    bool IsComplete() const { return exactUntil_ >= blocks_.size(); }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Block {
        int length = 0;      // characters, without the paragraph separator
        float height = 0;    // when exact
        float width = 0;     // of the widest line, when exact
        bool exact = false;  // laid out at the current width and fonts
    };

    // What the height of a block that is not laid out yet is taken to be: a line, and lines in
    // proportion to its characters.
    struct Estimate {
        qreal lineHeight = 0;
        qreal linesPerChar = 0;
    };
    // Over a run of blocks: the heights of those laid out, the number of the others and their
    // characters, which with the estimate give the run's height.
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

    qreal Margin() const;
    qreal WrapWidth() const;  // 0: lines are not wrapped
    void UpdateEstimate();
    qreal Height(const Block& block) const;
    qreal Value(const Sums& sums) const;
    void Sync() const;
    void UpdateTree() const;
    void Changed(std::size_t number, const Sums& before) const;
    qreal Top(int number) const;
    int BlockAt(qreal y) const;
    // Lays out block (when it has no lines) and returns it with its height.
    const Block& LaidOut(const QTextBlock& block) const;
    void LayOut(const QTextBlock& block, std::size_t number) const;
    void Invalidate(std::size_t first);
    void LayOutInBackground();
    void NotifySize();
    void SizeMayHaveChanged() const;

    QTextEdit& pane_;
    mutable std::vector<Block> blocks_;
    // A Fenwick tree over blocks_ (1-based): tree_[i] sums the blocks i - lowbit(i) .. i - 1, so
    // that a block's top and the block at a height take a number of steps in the logarithm of
    // the number of blocks. Nodes up to treeValid_ are up to date.
    mutable std::vector<Sums> tree_;
    mutable std::size_t treeValid_ = 0;
    mutable std::size_t exactUntil_ = 0;  // blocks before it are all exact
    mutable qreal widest_ = 0;
    // What estimates go by: the blocks laid out so far, their heights, lines and characters.
    Estimate estimate_;
    mutable qreal laidOutHeight_ = 0;
    mutable qreal laidOutLines_ = 0;
    mutable qreal laidOutWrapped_ = 0;  // lines after the first of each block
    mutable qreal laidOutChars_ = 0;
    QBasicTimer background_;
    // The block at the top of the pane while the layout in the background goes on, how far the
    // top is into it, and the scroll position that the layout set last.
    int anchor_ = 0;
    qreal anchorOffset_ = 0;
    int anchorValue_ = -1;
    mutable bool sizeNoticePending_ = false;
    mutable QSizeF reportedSize_;
};

}  // namespace acip
