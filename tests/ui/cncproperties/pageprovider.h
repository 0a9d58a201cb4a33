#pragma once

#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configchangescope.h"
#include "scopeddifference.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>

// The controller as the dialog hands it to a page: a provider whose
// configuration holds every known key, behind a proxy.
struct PageProvider
{
    explicit PageProvider(bool ethernet = true)
    {
        info.setEthernet(ethernet);
        config.reset(controller::config::Config::createWithDefaults(info));
        source.setObject(source.config, config.get());
        source.setObject(source.info, &info);
    }

    // What the dialog would send after the page stores into a copy inside
    // one scope.
    template <class Page> QStringList storedDifference(Page &page)
    {
        return scopedDifference(
            *config, [&page](controller::config::Config *copy) { page.store(copy); });
    }

    controller::CncInfo info;
    std::unique_ptr<controller::config::Config> config;
    controller::CncDataProvider source;
    controller::CncDataProxyProvider provider { &source };
};

template <class T> inline T *child(QWidget *page, const char *name)
{
    T *widget = page->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// Types into the field as the operator does, through its validator.
inline void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The texts a box offers, in order.
inline QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}
