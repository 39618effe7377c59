#pragma once

// Unit2: the error window TErrorWin. It says "Error opening file!" and has an "OK" button that
// closes it. The program creates it hidden and never shows it: errors reach the user through the
// application object's error display.

#include <QWidget>

#include "ui_Unit2.h"

namespace acip {

class TErrorWin : public QWidget, public Ui::TErrorWin {
    Q_OBJECT

public:
    explicit TErrorWin(QWidget* parent = nullptr);

    void Button1Click();  // closes the window, which hides it
};

// Made by the main routine right after the main window.
extern TErrorWin* ErrorWin;

}  // namespace acip
