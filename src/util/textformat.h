#pragma once

#include <QString>

// Elapsed time as "hh:mm:ss"; hours are not wrapped at 24 and may have more
// digits (90061000 ms reads "25:01:01").
QString msToTimeText(qint64 ms);

// A byte count with two decimals and a unit of "bytes", "Kb", "Mb", "Gb" or
// "Tb" (1536 reads "1.50 Kb"); a negative count stays in "bytes".
QString formatSize(int bytes);
