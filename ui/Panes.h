#pragma once

// Loading files into the window's panes, as a rich-text pane's LoadFromFile does.
//
// A load reads the whole file at once, so that an error is raised in the handler that asked for
// it, and then builds the pane's document a slice at a time between the window's events: the
// first slice at once, so that a small file is shown when the handler returns and a big one shows
// its first screen, the rest while the window goes on repainting and taking input. Loads run one
// after another in the order they were asked for; emptying a pane drops what was still to be
// loaded into it. Together with the panes' layout (PaneLayout), showing a document costs time in
// proportion to its size.

#include <cstdint>
#include <deque>
#include <memory>

#include <QBasicTimer>
#include <QObject>
#include <QString>

class QTextEdit;

namespace acip {

// Files larger than this are not shown: a pane is for reading, not for any file at all.
inline constexpr std::int64_t kMaxPaneFileSize = 64 * 1024 * 1024;

// Raises FileError when fileName names something that exists but is neither a regular file nor
// a folder: a pipe or a device would make the window wait for a writer or read without end.
void RequireRegularFile(const QString& fileName);

class PaneLoader : public QObject {
    Q_OBJECT

public:
    explicit PaneLoader(QObject* parent = nullptr);
    ~PaneLoader() override;

    // Empties pane, then shows the file: an RTF document rendered, any other file as plain 8-bit
    // text (one character a byte). A failed load leaves the pane empty and raises FileError, whose
    // message names the file and the reason.
    void Load(QTextEdit& pane, const QString& fileName);
    // Empties pane and drops what was still to be loaded into it.
    void Clear(QTextEdit& pane);
    bool IsLoading() const { return !loads_.empty(); }

signals:
    // A load goes on past its first slice: the file, and how much of it is shown, in per cent.
    void Progress(const QString& fileName, int percent);
    // The last load has ended.
    void Idle();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Job;
    // Builds the next slice of job; true when the whole file is shown.
    static bool Slice(Job& job);
    static void End(Job& job);

    std::deque<std::unique_ptr<Job>> loads_;
    QBasicTimer timer_;
};

}  // namespace acip
