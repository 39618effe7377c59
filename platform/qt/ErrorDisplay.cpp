#include "platform/qt/ErrorDisplay.h"

#include <cstdio>

#include <QApplication>
#include <QMessageBox>

namespace acip::qt {

QString ErrorText(const std::exception& error)
{
    return QString::fromLocal8Bit(error.what());
}

void ApplicationErrorDisplay::ShowException(const std::exception& error)
{
    const QString text = ErrorText(error);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title_), qPrintable(text));
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), title_, text);
}

void ApplicationErrorDisplay::ShowWarning(const QString& text)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title_), qPrintable(text));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, title_, text, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

}  // namespace acip::qt
