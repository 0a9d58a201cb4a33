#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

// One installed theme: a folder of the "themes" folder beside the program,
// holding "settings.ini" (title and colours) and the resource package
// "theme.rcc" with the style sheet ":/styles/default.qss".
class Theme
{
public:
    Theme() = default;
    Theme(const QString &title, const QString &resourcePath, const QColor &iconPrimaryColor,
        const QColor &iconSecondaryColor, const QColor &linkColor, const QColor &linkVisitedColor);

    const QString &title() const { return m_title; }
    // The full path of the folder's "theme.rcc", which may not exist.
    const QString &resourcePath() const { return m_resourcePath; }
    const QColor &iconPrimaryColor() const { return m_iconPrimaryColor; }
    const QColor &iconSecondaryColor() const { return m_iconSecondaryColor; }
    const QColor &linkColor() const { return m_linkColor; }
    const QColor &linkVisitedColor() const { return m_linkVisitedColor; }

    // Title and path name a theme; its colours do not.
    bool operator==(const Theme &other) const;
    bool operator!=(const Theme &other) const { return !(*this == other); }

private:
    QString m_title;
    QString m_resourcePath;
    QColor m_iconPrimaryColor;
    QColor m_iconSecondaryColor;
    QColor m_linkColor;
    QColor m_linkVisitedColor;
};

Q_DECLARE_METATYPE(Theme)

// The folder "themes" of the application directory, with a trailing "/".
QString themesDirectory();

// The themes in the sub-folders of directory (which ends with "/"), in the
// order the file system lists them. Hidden folders and folders without
// "settings.ini" are left out; the packages are not looked at.
QList<Theme> scanThemes(const QString &directory);
