#pragma once

#include "app/application.h"
#include "app/managers.h"
#include "controller/config/config.h"
#include "services/mainproviderinheritable.h"
#include "services/nodetestboard.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QTest>
#include <QWidget>

// What the main view does for its panels: hands them the main window's
// services, which sets each up.
class PanelHost : public MainProviderInheritable
{
public:
    void hand(MainProviderInheritable *panel)
    {
        setServices(
            Managers::mainExecutor(), Managers::controlFunctions(), nullptr, nullptr, nullptr);
        initChild(panel);
    }
};

// The controller reports these settings, as in a "$$" reply: the station
// takes them without writing them back. A key the configuration lacks is
// added without a change.
inline void reportSettings(const QMap<int, QString> &values)
{
    const controller::config::Config reported(true, nullptr, values);
    Managers::config()->merge(reported, false);
}

// The descendant of that name, which the form must have.
template <class W> W *part(const QObject *parent, const char *name)
{
    W *widget = parent->findChild<W *>(QLatin1String(name));
    Q_ASSERT(widget);
    return widget;
}

// The real-time bytes received since the last clear, without the polls.
inline QByteArray commandBytes(const support::FakeController &peer)
{
    QByteArray bytes = peer.realtimeBytes();
    return bytes.replace('?', QByteArray());
}

// The colour in the middle of a widget as drawn.
inline QColor centreColour(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}
