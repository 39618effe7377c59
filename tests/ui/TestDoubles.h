#pragma once

// Stand-ins for the window services and a temporary working folder, for the window tests.

#include <deque>
#include <optional>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/qt/ErrorDisplay.h"
#include "platform/qt/FileDialog.h"

namespace acip::test {

// Answers the file dialogs with the paths queued in answers, in turn; Cancel (nothing) when the
// queue is empty. Records each dialog's title and owner, and what each save dialog proposed.
class ScriptedFileDialog : public qt::FileDialog {
public:
    std::optional<QString> GetOpenFileName(QWidget* owner, const QString& title) override
    {
        titles << title;
        owners << owner;
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer.swap(answers.front());
            answers.pop_front();
        }
        return answer;
    }
    std::optional<QString> GetSaveFileName(QWidget* owner, const QString& title,
                                           const QString& suggested) override
    {
        suggestions << suggested;
        return GetOpenFileName(owner, title);
    }

    std::deque<std::optional<QString>> answers;
    QStringList titles;
    QStringList suggestions;  // the files that the save dialogs proposed
    QList<QWidget*> owners;
};

// Keeps the messages and the warnings that the window would show.
class RecordingErrorDisplay : public qt::ErrorDisplay {
public:
    void ShowException(const std::exception& error) override { messages << qt::ErrorText(error); }
    void ShowWarning(const QString& text) override { warnings << text; }

    QStringList messages;
    QStringList warnings;
};

// A fresh temporary folder that is the current directory while the object lives.
class WorkFolder {
public:
    WorkFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkFolder() { QDir::setCurrent(previous_); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool IsValid() const { return dir_.isValid(); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Writes bytes to name inside the folder; returns the full path.
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return file.fileName();
    }

    QByteArray Read(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QString previous_;
};

}  // namespace acip::test
