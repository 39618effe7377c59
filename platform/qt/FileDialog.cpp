#include "platform/qt/FileDialog.h"

#include <QFileDialog>

namespace acip::qt {

std::optional<QString> QtFileDialog::GetOpenFileName(QWidget* owner, const QString& title)
{
    // AnyFile, the dialog's default mode, lets the user name a file that doesn't exist yet.
    QFileDialog dialog(owner, title);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

std::optional<QString> QtFileDialog::GetSaveFileName(QWidget* owner, const QString& title,
                                                     const QString& suggested)
{
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

}  // namespace acip::qt
