// Headers that nearly every non-widget translation unit pulls in; compiled
// once. Kept to what is really common: a large precompiled header is read by
// every compiler run and costs more than it saves.
#pragma once

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>
