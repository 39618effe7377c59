#pragma once

// Fonts as the form designer gives them, and the program's own TrueType fonts.

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

namespace acip::qt {

// Sets the size of font from a designer's font height: a negative height is the character height
// in pixels, a positive one the cell height (character height plus internal leading) in pixels.
// A height of 0 leaves the size alone.
void SetFontHeight(QFont& font, int height);

// Applies the dynamic property "fontHeight" of form and of every widget inside it, in that order,
// with SetFontHeight. Widgets without the property keep the size that they inherit.
void ApplyFontHeights(QWidget& form);

// Makes every .ttf file in folder available to the application. A missing folder or an unreadable
// font is no error; returns the font families that were added.
QStringList LoadApplicationFonts(const QString& folder);

}  // namespace acip::qt
