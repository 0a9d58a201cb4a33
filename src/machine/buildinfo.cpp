/*
 * Gets commit count and revision from the build's description with a regular expression and turns
 * the compiler's date into ISO form. Parts that cannot be read keep "Undefined"; the time is taken
 * as it comes.
 */
#include "buildinfo.h"

#include <QDate>
#include <QDebug>
#include <QLocale>
#include <QRegularExpression>

#ifndef CNC_GIT_DESCRIBE
// Does not match the pattern in read, so build and revision stay "Undefined" as well.
#define CNC_GIT_DESCRIBE "Undefined"
#endif

namespace {

const QString undefined = QStringLiteral("Undefined");

} // namespace

BuildInfo BuildInfo::read(
    const QString &describe, const QString &compilerDate, const QString &compilerTime)
{
    BuildInfo info { undefined, undefined, undefined, undefined };

    static const QRegularExpression describePattern(
        QStringLiteral("(v\\d+\\.\\d+)\\-(\\d+)\\-g([a-f,0-9]{7,7})"));
    // "v4.4-12-gabcdef0" gives build "12" and revision "abcdef0". The pattern is not anchored, so
    // text after the revision does no harm.
    const QRegularExpressionMatch match = describePattern.match(describe);
    if (match.hasMatch()) {
        info.build = match.captured(2);
        info.revision = match.captured(3);
    }

    // The compiler pads a one-digit day with a blank ("Nov  6 2026").
    const QDate date = QLocale(QStringLiteral("en_US"))
                           .toDate(compilerDate.simplified(), QStringLiteral("MMM d yyyy"));
    // The fixed en_US locale reads the compiler's English month names on any system: "Nov  6 2026"
    // becomes "2026-11-06".
    if (date.isValid())
        info.date = date.toString(QStringLiteral("yyyy-MM-dd"));
    info.time = compilerTime;

    qDebug() << describe << "build" << info.build << "revision" << info.revision << info.date
             << info.time;
    return info;
}

BuildInfo BuildInfo::ofThisBuild()
{
    return read(describeText(), QStringLiteral(__DATE__), QStringLiteral(__TIME__));
}

QString BuildInfo::describeText() { return QStringLiteral(CNC_GIT_DESCRIBE); }
