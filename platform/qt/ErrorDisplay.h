#pragma once

// The application object's display of errors: how an error that ends a handler, or the start-up,
// reaches the user, and a warning about what a handler goes on doing. The message is the error's
// own text, which names the file and the reason.

#include <exception>
#include <utility>

#include <QString>

namespace acip::qt {

class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    virtual void ShowException(const std::exception& error) = 0;
    // Shows text as a warning without waiting for the user: what it warns of goes on.
    virtual void ShowWarning(const QString& text) = 0;
};

// A modal message box over the active window, captioned with the application's title (for a
// warning, one that stays open while the window goes on). On the offscreen platform, where
// nobody could see or answer a message box, title and message go to stderr as one line instead.
//
// The title is kept here rather than as Qt's application display name: Qt appends that name to
// the caption of every window (on X11, Wayland and Windows), and the windows' captions are exactly
// their own texts.
class ApplicationErrorDisplay : public ErrorDisplay {
public:
    explicit ApplicationErrorDisplay(QString title) : title_(std::move(title)) {}
    void ShowException(const std::exception& error) override;
    void ShowWarning(const QString& text) override;

private:
    QString title_;
};

// An error's text as the user reads it (error texts carry file names in the local encoding).
QString ErrorText(const std::exception& error);

}  // namespace acip::qt
