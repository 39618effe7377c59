#pragma once

// The file-open dialog, behind an interface so that tests can answer it.

#include <optional>

#include <QString>

class QWidget;

namespace acip::qt {

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Runs a file-open dialog owned by owner with the given title: no filter, no initial folder,
    // no default extension. The chosen file's full path, or nothing when the user cancels. A
    // typed name of a file that doesn't exist is accepted.
    virtual std::optional<QString> GetOpenFileName(QWidget* owner, const QString& title) = 0;
};

// The platform's QFileDialog.
class QtFileDialog : public FileDialog {
public:
    std::optional<QString> GetOpenFileName(QWidget* owner, const QString& title) override;
};

}  // namespace acip::qt
