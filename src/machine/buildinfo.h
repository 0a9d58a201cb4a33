#pragma once

#include <QString>

// Where the running program came from: the commit abbreviation, the commits
// since the version tag, and the build date ("yyyy-MM-dd") and time
// ("HH:mm:ss"). Each text reads "Undefined" until it is known.
struct BuildInfo
{
    QString revision;
    QString build;
    QString date;
    QString time;

    // From a version-control description ("v4.4-12-gabcdef0"), a date in the
    // compiler's form ("Nov  6 2026") and a time ("14:03:22"). A description
    // that does not have that form leaves build and revision "Undefined".
    static BuildInfo read(
        const QString &describe, const QString &compilerDate, const QString &compilerTime);
    // The description, date and time of this build.
    static BuildInfo ofThisBuild();
    // The description of this build, "Undefined" when the build had none.
    static QString describeText();
};
