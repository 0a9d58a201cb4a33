/*
 * Sets a widget's style class through the theme manager or, without one, directly.
 */
#include "ui/panels/panelstyle.h"

#include "gui/guihelpers.h"
#include "gui/thememanager.h"

#include <QVariant>
#include <QWidget>

void setThemeClass(QWidget *widget, const QString &classText)
{
    if (ThemeManager *theme = ThemeManager::instance())
        theme->setWidgetClass(widget, classText);
    else
        setStyleClass(widget, classText);
}

// The whole text is compared: the same classes in another order count as a change.
bool setThemeClassOnChange(QWidget *widget, const QString &classText)
{
    if (widget->property("class").toString() == classText)
        return false;
    setThemeClass(widget, classText);
    return true;
}
