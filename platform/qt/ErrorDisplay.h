#pragma once

// The application object's display of errors: how an error that ends a handler, or the start-up,
// reaches the user. The message is the error's own text, which names the file and the reason.

#include <exception>

#include <QString>

namespace acip::qt {

class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    virtual void ShowException(const std::exception& error) = 0;
};

// A modal message box over the active window, titled with the application's display name. On
// the offscreen platform, where nobody could see or answer a message box, title and message go
// to stderr as one line instead.
class ApplicationErrorDisplay : public ErrorDisplay {
public:
    void ShowException(const std::exception& error) override;
};

// An error's text as the user reads it (error texts carry file names in the local encoding).
QString ErrorText(const std::exception& error);

}  // namespace acip::qt
