#pragma once

// A pane of the window: shows a text (PaneText) laid out by PaneLayout, with both scroll bars,
// for reading, selecting and copying; the text is not edited in the pane. A load (PaneLoader)
// appends to the pane's text while the pane is shown. It scrolls by pixels however tall the text
// is: a scroll bar's steps stand for more than a pixel each when the text is taller than a scroll
// bar can count.
//
// The text at the top of the pane stays in place while the heights above it come right.

#include <memory>
#include <optional>

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QString>

#include "ui/PaneLayout.h"
#include "ui/PaneText.h"

class QMenu;

namespace acip {

class PaneView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PaneView(QWidget* parent = nullptr);
    ~PaneView() override;

    // The text shown. Who appends to it calls Appended() after.
    const PaneText& Text() const { return *text_; }
    PaneText& Text() { return *text_; }
    void Appended();
    // Shows an empty text, scrolled to its start, with nothing selected.
    void Clear();
    QString PlainText() const { return text_->PlainText(); }

    // The file whose text the pane shows, as it was when it was loaded; none when the pane shows
    // none (it is empty, or was emptied). Set by the loader.
    struct Source {
        QString fileName;
        qint64 size = 0;
        QDateTime modified;
    };
    const std::optional<Source>& ShownFile() const { return shown_; }
    void SetShownFile(const std::optional<Source>& source) { shown_ = source; }

    // The font that the text is shown in instead of its own, if any (see ViewFont).
    void SetViewFont(const std::optional<ViewFont>& font);
    const std::optional<ViewFont>& ViewFontShown() const { return view_; }

    // Selection: from one place to another, in either order.
    bool HasSelection() const { return anchor_ != caret_; }
    QString SelectedText() const;
    void SelectAll();
    void Copy() const;
    // The pane's own actions (Copy, Select All), as a menu that the caller owns.
    QMenu* CreateStandardContextMenu();

    // Scrolling: the point of the text at the top left of the pane.
    qreal ScrollTop() const { return top_; }
    void ScrollTo(qreal top);
    // The place of the text under a point of the viewport.
    PanePosition PositionAt(const QPoint& point);
    PaneLayout& Layout() { return layout_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    qreal MaxTop() const;
    qreal LineStep() const;
    void UpdateScrollBars();
    void KeepAnchor();  // the text at the top stays where it is
    void TakeAnchor();  // the text now at the top is the one that stays
    void Select(PanePosition anchor, PanePosition caret);

    std::unique_ptr<PaneText> text_;
    PaneLayout layout_;
    std::optional<ViewFont> view_;
    std::optional<Source> shown_;
    qreal top_ = 0;
    int left_ = 0;
    qreal barScale_ = 1;  // pixels a step of the vertical scroll bar stands for
    bool settingBars_ = false;
    // The paragraph at the top of the pane, and how far the top is into it.
    std::size_t anchorParagraph_ = 0;
    qreal anchorOffset_ = 0;
    PanePosition anchor_;  // where the selection began
    PanePosition caret_;   // where it ends
    bool selecting_ = false;
};

}  // namespace acip
