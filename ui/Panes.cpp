#include "ui/Panes.h"

#include <string>

#include <QFileInfo>
#include <QTextEdit>

#include "platform/FileStream.h"
#include "platform/qt/FileName.h"
#include "ui/RtfReader.h"

namespace acip {

namespace {

std::string ReadWhole(const QString& fileName)
{
    RequireRegularFile(fileName);
    const std::string name = qt::LocalFileName(fileName);
    FileStream file(name, fmOpenRead | fmShareDenyNone);
    if (file.Size() > kMaxPaneFileSize)
        throw FileError("cannot load '" + name + "': file too large to show (" +
                        std::to_string(file.Size()) + " bytes)");
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    const std::int32_t read = file.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(read));
    return bytes;
}

}  // namespace

void RequireRegularFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw FileError("cannot open '" + qt::LocalFileName(fileName) + "': not a regular file");
}

void LoadFromFile(QTextEdit& pane, const QString& fileName)
{
    pane.clear();
    const std::string bytes = ReadWhole(fileName);
    if (IsRtf(bytes))
        ReadRtf(bytes, *pane.document());
    else
        pane.setPlainText(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace acip
