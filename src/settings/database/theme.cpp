/*
 * Finds the themes installed on disk and turns each folder into a Theme value. scanThemes walks
 * the sub-folders, reads the title and the colours from the folder's settings, and notes the path
 * of the resource package without opening it. The registration of the meta type is a side effect
 * of static initialisation; the constant itself is not used further.
 */
#include "settings/database/theme.h"

#include "settings/settings.h"
#include "util/applicationdirectory.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Registered once so that themes can travel as item data.
const int themeMetaType = qRegisterMetaType<Theme>("Theme");

// A missing key, or a text Qt does not know as a colour, gives an invalid QColor, which isValid()
// tells apart from real black.
QColor namedColor(const Settings &settings, const QString &key)
{
    QColor color;
    color.setNamedColor(settings.value(key, QString()).toString());
    return color;
}

} // namespace

Theme::Theme(const QString &title, const QString &resourcePath, const QColor &iconPrimaryColor,
    const QColor &iconSecondaryColor, const QColor &linkColor, const QColor &linkVisitedColor)
    : m_title(title)
    , m_resourcePath(resourcePath)
    , m_iconPrimaryColor(iconPrimaryColor)
    , m_iconSecondaryColor(iconSecondaryColor)
    , m_linkColor(linkColor)
    , m_linkVisitedColor(linkVisitedColor)
{ }

bool Theme::operator==(const Theme &other) const
{
    return m_title == other.m_title && m_resourcePath == other.m_resourcePath;
}

QString themesDirectory() { return applicationDirectory() + QStringLiteral("/themes/"); }

QList<Theme> scanThemes(const QString &directory)
{
    QList<Theme> themes;
    const QStringList folders
        = QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &folder : folders) {
        const Settings settings(directory + folder + QStringLiteral("/settings.ini"));
        // The settings object is made first because it supplies the path to test. Without the
        // test, a folder lacking the file would appear as a theme with no title.
        if (!QFileInfo::exists(settings.fileName()))
            continue;
        const QColor linkVisited = namedColor(settings, QStringLiteral("linkVisitedColor"));
        const QColor link = namedColor(settings, QStringLiteral("linkColor"));
        const QColor iconSecondary = namedColor(settings, QStringLiteral("iconSecondaryColor"));
        const QColor iconPrimary = namedColor(settings, QStringLiteral("iconPrimaryColor"));
        const QString title = settings.value(QStringLiteral("title"), QString()).toString();
        themes.append(Theme(title, directory + folder + QStringLiteral("/theme.rcc"), iconPrimary,
            iconSecondary, link, linkVisited));
    }
    return themes;
}
