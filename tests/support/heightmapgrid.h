#pragma once

#include "machine/heightmapdata.h"
#include "util/doubletable.h"

#include <QList>

namespace support {

// The map's heights row by row, NaN where a point was not measured.
inline QList<double> gridValues(const HeightMapData &map)
{
    QList<double> values;
    for (int row = 0; row < map.grid().rowCount(); ++row) {
        for (int column = 0; column < map.grid().columnCount(); ++column)
            values << map.grid().valueAt(row, column);
    }
    return values;
}

} // namespace support
