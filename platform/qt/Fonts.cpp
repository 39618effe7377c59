#include "platform/qt/Fonts.h"

#include <cmath>

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>

namespace acip::qt {

void SetFontHeight(QFont& font, int height)
{
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // The cell height is what the font's metrics call its height: scale the character height
        // so that the cell comes out at the wanted number of pixels.
        font.setPixelSize(height);
        const qreal cell = QFontMetricsF(font).height();
        if (cell > 0)
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / cell))));
    }
}

void ApplyFontHeights(QWidget& form)
{
    QList<QWidget*> widgets{&form};
    widgets += form.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QVariant height = widget->property("fontHeight");
        if (!height.isValid()) continue;
        QFont font = widget->font();
        SetFontHeight(font, height.toInt());
        widget->setFont(font);
    }
}

QStringList LoadApplicationFonts(const QString& folder)
{
    QStringList families;
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id >= 0) families += QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}

}  // namespace acip::qt
