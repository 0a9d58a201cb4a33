#pragma once

#include <QString>
#include <QtGlobal>

namespace logger {

// The five levels the logger knows, in rank order. The rank is the severity
// used for filtering; it differs from QtMsgType's numbers, where Info is 4.
inline constexpr QtMsgType levels[]
    = { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg };

// "Debug", "Info", "Warning", "Critical" or "Fatal"; a null string for a type
// outside the table. The type is a QtMsgType's number: one read back from a
// record may be any number, which no QtMsgType may hold.
QString levelName(int type);

// 0 (Debug) to 4 (Fatal); -1 for a type outside the table.
int levelRank(int type);

// Calls f(QtMsgType) once per level, in rank order.
template <class F> void forEachLevel(F &&f)
{
    for (QtMsgType type : levels)
        f(type);
}

} // namespace logger
