#pragma once

#include <QString>

// The per-user application data folder: the first of Qt's application-local
// data locations that is not blank, trimmed; empty when there is none. The
// log, crash-report and restore files live below it.
QString dataLocation();
