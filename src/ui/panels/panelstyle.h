#pragma once

#include <QString>

class QWidget;

// The style class through the theme, which also recolours a tool button's
// icon for it; a plain style class while no theme manager exists.
void setThemeClass(QWidget *widget, const QString &classText);
// The same, only when the class differs: panels refresh at every status
// report, and each change re-polishes the widget. True when it changed.
bool setThemeClassOnChange(QWidget *widget, const QString &classText);
