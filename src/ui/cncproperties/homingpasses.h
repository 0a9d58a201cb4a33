#pragma once

#include "ui/cncproperties/axeswidget.h"

#include <QObject>

// The six homing passes, one check-box line each ($44..$49): pass i is entry
// i, so a controller with n axes shows and writes the first n passes. A
// QObject only for the translation context of its texts.
class HomingPasses : public QObject, public CompositeAxesWidget
{
    Q_OBJECT

public:
    explicit HomingPasses(QBoxLayout *layout);

private:
    void addPassLine(int pass, const QString &name);
};
