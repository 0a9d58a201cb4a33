#include "ui/cncproperties/pagesettings.h"

#include "controller/config/config.h"

int intSetting(const controller::config::Config *config, int key)
{
    const QString text = config->text(key);
    controller::config::checkInt(text);
    return text.toInt(nullptr, 10);
}

double doubleSetting(const controller::config::Config *config, int key)
{
    const QString text = config->text(key);
    controller::config::checkDouble(text);
    return text.toDouble();
}
