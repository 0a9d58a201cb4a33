/*
 * Reads single settings as checked numbers and ties a page to the provider's configuration and
 * device information, both at once and on later changes.
 */
#include "ui/cncproperties/pagesettings.h"

#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"

int intSetting(const controller::config::Config *config, int key)
{
    const QString text = config->text(key);
    // The check comes before the conversion, because toInt alone turns unreadable text into 0
    // without a word.
    controller::config::checkInt(text);
    return text.toInt(nullptr, 10);
}

double doubleSetting(const controller::config::Config *config, int key)
{
    const QString text = config->text(key);
    controller::config::checkDouble(text);
    return text.toDouble();
}

void followController(QObject *page, controller::CncDataProxyProvider *provider,
    const std::function<void(const controller::config::Config *)> &load,
    const std::function<void(const controller::CncInfo *)> &refresh)
{
    if (!provider)
        return;
    if (controller::config::Config *config = provider->config.object())
        QObject::connect(config, &controller::config::Config::changed, page,
            [load](
                const controller::config::Config::SPtr &difference) { load(difference.data()); });
    // The slot, not the object: the information the provider holds at each
    // change.
    if (controller::CncInfo *info = provider->info.object()) {
        // This points into the provider, which must therefore outlive the connection; the page as
        // context ends it when the page is destroyed.
        const GenericWrapper<controller::CncInfo> *slot = &provider->info;
        QObject::connect(info, &controller::CncInfo::stateChanged, page,
            [refresh, slot] { refresh(slot->object()); });
    }
    // Rows and ranges come first, then the values. This load gets the whole configuration, later
    // ones only the difference.
    refresh(provider->info.object());
    if (const controller::config::Config *config = provider->config.object())
        load(config);
}
