#include "ui/Unit2.h"

#include "platform/qt/Fonts.h"

namespace acip {

TErrorWin* ErrorWin = nullptr;

TErrorWin::TErrorWin(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    qt::ApplyFontHeights(*this);
    move(195, 110);  // the form's designed position; uic applies only the size of a window
    connect(Button1, &QPushButton::clicked, this, &TErrorWin::Button1Click);
}

void TErrorWin::Button1Click()
{
    close();
}

}  // namespace acip
