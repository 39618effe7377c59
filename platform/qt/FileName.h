#pragma once

// Path texts as the windows show them (QString) and as the file services take them (bytes in
// the local 8-bit encoding).

#include <string>

#include <QFile>
#include <QString>

namespace acip::qt {

inline std::string LocalFileName(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline QString ShownFileName(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace acip::qt
