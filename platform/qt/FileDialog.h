#pragma once

// The file dialogs, behind an interface so that tests can answer them.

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
    // Runs a file-save dialog owned by owner with the given title, proposing the file suggested.
    // The chosen file's full path, or nothing when the user cancels.
    virtual std::optional<QString> GetSaveFileName(QWidget* owner, const QString& title,
                                                   const QString& suggested) = 0;
};

// The platform's QFileDialog.
class QtFileDialog : public FileDialog {
public:
    std::optional<QString> GetOpenFileName(QWidget* owner, const QString& title) override;
    std::optional<QString> GetSaveFileName(QWidget* owner, const QString& title,
                                           const QString& suggested) override;
};

}  // namespace acip::qt
