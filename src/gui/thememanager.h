#pragma once

#include "settings/database/theme.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>

class MainSettings;
class QAbstractButton;
class QToolButton;
class QWidget;

// The look of the whole program: the installed themes, the application style
// sheet made of named fragments and the current theme's sheet, the link
// colours of the palette, and the icon colours of registered tool buttons.
// Nothing is applied while the application initialises; the first refresh
// after that applies it all.
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    // The icon colours of a tool button that is up (normal) and pressed or
    // checked (pressed).
    struct Colors
    {
        Colors() = default;
        Colors(const QColor &normal, const QColor &pressed);

        QColor normal;
        QColor pressed;
    };

    // Finds the themes and takes the fonts and the theme from the settings,
    // which are read only here.
    explicit ThemeManager(const MainSettings &settings, QObject *parent = nullptr);
    ~ThemeManager() override;

    // The manager of the running application; null before it exists.
    static ThemeManager *instance();

    const QList<Theme> &themes() const { return m_themes; }
    const Theme &currentTheme() const { return m_current; }
    // The first theme of that title, or an empty theme.
    Theme themeByTitle(const QString &title) const;
    // The current theme's pressed rules by style class word.
    const QMap<QString, Colors> &pressedColors() const { return m_pressedColors; }

    // Loads the theme's package and sheet and refreshes; the current theme
    // again is loaded only when forced.
    void applyTheme(const Theme &theme, bool force = false);
    // Applies sheet, palette and button colours; emits updated three times.
    void refresh();

    void setStyleSheetFragment(const QString &name, const QString &text, bool apply);
    // Takes effect with the next application of the sheet.
    void removeStyleSheetFragment(const QString &name);
    void setFontSize(const QString &size, bool apply);
    void setCoordinatesFontSize(const QString &size, bool apply);
    void setFontFamily(const QString &family, bool apply);

    // Registers every tool button under root that has an icon.
    void attachToolButtons(QWidget *root);
    // Keeps the widget's icon in the theme's colours until it is destroyed.
    void registerToolButton(QObject *widget);
    // Sets the style class and recolours the icon for it.
    void setWidgetClass(QWidget *widget, const QString &classText);
    void updateToolButton(QObject *widget);
    void updateAllToolButtons();
    void detachWidget(QObject *widget);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void updated();

private Q_SLOTS:
    void onToolButtonPressed();
    void onToolButtonReleased();
    void onToolButtonToggled(bool checked);
    void onToolButtonMenuHide(QAbstractButton *button);

private:
    void loadThemes();
    void initFromSettings(const MainSettings &settings);
    void unloadResource();
    void readPressedColors();
    void applyStyleSheet();
    void watchDestroyed(QObject *widget);
    void forgetWidget(QObject *widget);
    // The button's stored colours; null for a button that is not registered.
    const Colors *colorsOf(QToolButton *button) const;

    QList<Theme> m_themes;
    Theme m_current;
    QString m_baseStyleSheet;
    QMap<QString, QString> m_fragments;
    QMap<QString, Colors> m_pressedColors;
    QHash<QObject *, Colors> m_buttons;
    bool m_pressed = false;
};

Q_DECLARE_METATYPE(ThemeManager::Colors)
