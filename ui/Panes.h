#pragma once

// Loading a file into one of the window's panes, as a rich-text pane's LoadFromFile does.

#include <cstdint>

#include <QString>

class QTextEdit;

namespace acip {

// Files larger than this are not shown: a pane is for reading, not for any file at all.
inline constexpr std::int64_t kMaxPaneFileSize = 64 * 1024 * 1024;

// Raises FileError when fileName names something that exists but is neither a regular file nor
// a folder: a pipe or a device would make the window wait for a writer or read without end.
void RequireRegularFile(const QString& fileName);

// Empties pane, then shows the file: an RTF document rendered, any other file as plain 8-bit
// text (one character a byte). A failed load leaves the pane empty and raises FileError, whose
// message names the file and the reason.
void LoadFromFile(QTextEdit& pane, const QString& fileName);

}  // namespace acip
