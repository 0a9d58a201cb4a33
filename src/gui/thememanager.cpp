/*
 * Applies the current theme's look to the running application and keeps tool button icons in its
 * colours. Choosing a theme registers its resource package, reads the sheet from it, takes the
 * pressed colours out of that text and then refreshes; the refresh sets sheet and palette first
 * and recolours the buttons after. While the application initialises, the refresh returns early,
 * but fragments, theme and buttons are still stored, so a later one has all it needs. Button
 * signals and the event filter then switch a single icon between its two stored colours.
 */
#include "thememanager.h"

#include "guihelpers.h"
#include "machine/aapplication.h"
#include "settings/mainsettings.h"

#include <QApplication>
#include <QFile>
#include <QHoverEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QResource>
#include <QStyle>
#include <QToolButton>

namespace {

ThemeManager *theInstance = nullptr;

// Runs during static initialisation, so the type is known by name before a manager exists.
const int colorsMetaType = qRegisterMetaType<ThemeManager::Colors>("ThemeManager::Colors");

const QString fontCommon = QStringLiteral("fontCommon");
const QString fontCoordinates = QStringLiteral("fontCoordinates");
const QString fontFamily = QStringLiteral("fontFamily");

// Until the services are built, nothing reaches the screen: the first refresh
// after that applies everything at once.
bool isInitializing()
{
    // Without an AApplication instance the answer is false, so the look is applied at once.
    const AApplication *application = AApplication::instance();
    return application && application->isInitializing();
}

QColor linkColorOr(const QColor &color, const QPalette &standard, QPalette::ColorRole role)
{
    return color.isValid() ? color : standard.brush(QPalette::Current, role).color();
}

} // namespace

ThemeManager::Colors::Colors(const QColor &normal, const QColor &pressed)
    : normal(normal)
    , pressed(pressed)
{ }

ThemeManager::ThemeManager(const MainSettings &settings, QObject *parent)
    : QObject(parent)
{
    theInstance = this;
    loadThemes();
    initFromSettings(settings);
}

ThemeManager::~ThemeManager()
{
    unloadResource();
    // A manager built later has taken the pointer over and keeps it.
    if (theInstance == this)
        theInstance = nullptr;
}

ThemeManager *ThemeManager::instance() { return theInstance; }

Theme ThemeManager::themeByTitle(const QString &title) const
{
    for (const Theme &theme : m_themes) {
        if (theme.title() == title)
            return theme;
    }
    return Theme();
}

void ThemeManager::applyTheme(const Theme &theme, bool force)
{
    if (theme == m_current && !force)
        return;
    // The old package goes first, while m_current still names it: each theme's sheet is read from
    // the same path, which has to resolve in the new package.
    unloadResource();
    // A package that does not register shows as an empty sheet below.
    QResource::registerResource(theme.resourcePath(), QString());
    QFile file(QStringLiteral(":/styles/default.qss"));
    m_baseStyleSheet
        = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    file.close();
    readPressedColors();
    m_current = theme;
    refresh();
}

void ThemeManager::refresh()
{
    // The call is not queued: a refresh has to be made again after initialisation.
    if (isInitializing())
        return;
    applyStyleSheet();
    updateAllToolButtons();
    Q_EMIT updated();
}

void ThemeManager::setStyleSheetFragment(const QString &name, const QString &text, bool apply)
{
    // An unchanged text returns before apply is looked at, so repeating a fragment that was stored
    // without applying does not set the sheet.
    const auto found = m_fragments.constFind(name);
    if (found != m_fragments.cend() && *found == text)
        return;
    m_fragments.insert(name, text);
    if (apply)
        applyStyleSheet();
}

void ThemeManager::removeStyleSheetFragment(const QString &name) { m_fragments.remove(name); }

void ThemeManager::setFontSize(const QString &size, bool apply)
{
    // A size of 12 is stored as "* { font-size: 12pt }" and replaces the former size under the
    // same name.
    setStyleSheetFragment(fontCommon, QStringLiteral("* { font-size: %1pt }").arg(size), apply);
}

void ThemeManager::setCoordinatesFontSize(const QString &size, bool apply)
{
    setStyleSheetFragment(
        fontCoordinates, QStringLiteral(".coordinates { font-size: %1pt }").arg(size), apply);
}

void ThemeManager::setFontFamily(const QString &family, bool apply)
{
    setStyleSheetFragment(
        fontFamily, QStringLiteral("* { font-family: \"%1\" }").arg(family), apply);
}

void ThemeManager::loadThemes() { m_themes.append(scanThemes(themesDirectory())); }

void ThemeManager::initFromSettings(const MainSettings &settings)
{
    // Apply is off so that the sheet is not set once per font ahead of the theme.
    setFontSize(QString::number(settings.fontSize.value()), false);
    setCoordinatesFontSize(QString::number(settings.fontSizeCoordinates.value()), false);
    setFontFamily(settings.fontFamily.value(), false);
    applyTheme(themeByTitle(settings.theme.value()), false);
}

void ThemeManager::unloadResource()
{
    // Qt finds the package again by the path and root given at registration, so both must match
    // that call.
    if (!m_current.resourcePath().isEmpty())
        QResource::unregisterResource(m_current.resourcePath(), QString());
}

void ThemeManager::readPressedColors()
{
    // Only this exact shape counts: selector, then the text colour and the
    // background colour on lines of their own.
    static const QRegularExpression rule(
        QStringLiteral("QToolButton\\.([^:]+):pressed \\{\\r?\\n\\s+color: ([^;]+);\\r?\\n\\s+"
                       "background-color: ([^;]+);"));
    m_pressedColors.clear();
    QRegularExpressionMatch match = rule.match(m_baseStyleSheet);
    while (match.hasMatch()) {
        // The captures are swapped here: the background becomes the normal icon colour and the
        // text colour the pressed one. A rule for QToolButton.run with color white and
        // background-color green stores run as normal green, pressed white. A later rule for the
        // same word replaces the earlier one.
        m_pressedColors.insert(
            match.captured(1), Colors(QColor(match.captured(3)), QColor(match.captured(2))));
        match = rule.match(m_baseStyleSheet, match.capturedStart() + 1);
    }
}

void ThemeManager::applyStyleSheet()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (isInitializing() || !application)
        return;
    QString sheet;
    // The map yields the fragments sorted by name, whatever the order they were set in. The
    // theme's sheet comes last, so between rules of equal specificity the theme wins.
    for (const QString &fragment : qAsConst(m_fragments))
        sheet += fragment;
    application->setStyleSheet(sheet + m_baseStyleSheet);

    // Starts from the present palette, so roles other than the two link ones keep their brushes.
    QPalette palette = QGuiApplication::palette();
    const QPalette standard = QApplication::style()->standardPalette();
    palette.setBrush(QPalette::All, QPalette::Link,
        QBrush(linkColorOr(m_current.linkColor(), standard, QPalette::Link)));
    palette.setBrush(QPalette::All, QPalette::LinkVisited,
        QBrush(linkColorOr(m_current.linkVisitedColor(), standard, QPalette::LinkVisited)));
    QApplication::setPalette(palette);
    Q_EMIT updated();
}

void ThemeManager::attachToolButtons(QWidget *root)
{
    const QList<QToolButton *> buttons = root->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (!button->icon().isNull())
            registerToolButton(button);
    }
}

void ThemeManager::registerToolButton(QObject *widget)
{
    // Has to precede the insert below: it connects only for a widget not yet in m_buttons, which
    // also keeps a second registration from connecting destroyed twice.
    watchDestroyed(widget);
    if (auto *button = qobject_cast<QToolButton *>(widget)) {
        connect(button, &QAbstractButton::pressed, this, &ThemeManager::onToolButtonPressed,
            Qt::UniqueConnection);
        // A checkable button keeps its pressed colour after the release while it is checked, so it
        // follows toggled instead. The choice is made here, so make the button checkable before
        // registering it.
        if (button->isCheckable()) {
            connect(button, &QAbstractButton::toggled, this, &ThemeManager::onToolButtonToggled,
                Qt::UniqueConnection);
        } else {
            connect(button, &QAbstractButton::released, this, &ThemeManager::onToolButtonReleased,
                Qt::UniqueConnection);
        }
        // Only a menu the button already has is watched, so set the menu first.
        if (QMenu *menu = button->menu()) {
            connect(
                menu, &QMenu::aboutToHide, this, [this, button] { onToolButtonMenuHide(button); });
        }
        button->installEventFilter(this);
    }
    // The blank colours only reserve the entry: updateToolButton fills them in at once or, during
    // initialisation, the first refresh finds the button by this key.
    m_buttons.insert(widget, Colors());
    updateToolButton(widget);
}

void ThemeManager::setWidgetClass(QWidget *widget, const QString &classText)
{
    // The class is set first because updateToolButton picks the colours by it.
    setStyleClass(widget, classText, false);
    updateToolButton(widget);
}

void ThemeManager::updateToolButton(QObject *widget)
{
    if (isInitializing())
        return;
    auto *button = qobject_cast<QToolButton *>(widget);
    if (!button)
        return;
    Colors colors(m_current.iconPrimaryColor(), m_current.iconSecondaryColor());
    // The map is sorted by class word and the first match wins: a button with the classes start
    // and alarm takes the colours of alarm. Without a match the theme's primary and secondary icon
    // colours stay.
    for (auto it = m_pressedColors.cbegin(); it != m_pressedColors.cend(); ++it) {
        if (hasStyleClass(button, it.key())) {
            colors = it.value();
            break;
        }
    }
    watchDestroyed(button);
    m_buttons.insert(button, colors);
    setButtonIconColor(
        button, button->isChecked() || button->isDown() ? colors.pressed : colors.normal);
}

void ThemeManager::updateAllToolButtons()
{
    if (isInitializing())
        return;
    // Works on a copy of the keys, since updateToolButton inserts into m_buttons during the loop.
    const QList<QObject *> widgets = m_buttons.keys();
    for (QObject *widget : widgets)
        updateToolButton(widget);
    Q_EMIT updated();
}

void ThemeManager::detachWidget(QObject *widget)
{
    // This also drops the destroyed connection, so the entry must be removed below or a dangling
    // key would remain.
    disconnect(widget, nullptr, this, nullptr);
    if (auto *button = qobject_cast<QToolButton *>(widget)) {
        button->removeEventFilter(this);
        if (QMenu *menu = button->menu())
            disconnect(menu, &QMenu::aboutToHide, this, nullptr);
    }
    m_buttons.remove(widget);
}

bool ThemeManager::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QToolButton *>(watched);
    if (button) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // One flag serves all watched buttons; it tells a hover with the mouse button held
            // from a plain one.
            m_pressed = true;
            break;
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            break;
        case QEvent::HoverMove:
            // A checkable button shows whether a release would toggle it.
            if (m_pressed && button->isCheckable() && !button->isChecked()) {
                // On a 40 by 40 button, (39, 39) still shows the pressed colour and (40, 40) the
                // normal one.
                if (const Colors *colors = colorsOf(button)) {
                    const QPoint position = static_cast<QHoverEvent *>(event)->posF().toPoint();
                    setButtonIconColor(button,
                        QRect(QPoint(), button->size()).contains(position) ? colors->pressed
                                                                           : colors->normal);
                }
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ThemeManager::onToolButtonPressed()
{
    // Outside a signal call sender() is null, which colorsOf answers with null, so nothing is
    // recoloured.
    auto *button = qobject_cast<QToolButton *>(sender());
    if (const Colors *colors = colorsOf(button))
        setButtonIconColor(button, colors->pressed);
}

void ThemeManager::onToolButtonReleased()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (const Colors *colors = colorsOf(button))
        setButtonIconColor(button, colors->normal);
    m_pressed = false;
}

void ThemeManager::onToolButtonToggled(bool checked)
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (const Colors *colors = colorsOf(button))
        setButtonIconColor(button, checked ? colors->pressed : colors->normal);
}

void ThemeManager::onToolButtonMenuHide(QAbstractButton *button)
{
    // The signal comes from the menu, so the button is handed in by the connected lambda instead
    // of being taken from sender().
    auto *toolButton = qobject_cast<QToolButton *>(button);
    if (const Colors *colors = colorsOf(toolButton))
        setButtonIconColor(toolButton, colors->normal);
    m_pressed = false;
}

void ThemeManager::watchDestroyed(QObject *widget)
{
    if (m_buttons.contains(widget))
        return;
    // By the time destroyed is emitted the widget part is gone, so the pointer serves only as a
    // key.
    connect(widget, &QObject::destroyed, this, [this, widget] { forgetWidget(widget); });
}

void ThemeManager::forgetWidget(QObject *widget) { m_buttons.remove(widget); }

const ThemeManager::Colors *ThemeManager::colorsOf(QToolButton *button) const
{
    // The result points into m_buttons and holds only until the hash is next changed.
    const auto found = button ? m_buttons.constFind(button) : m_buttons.cend();
    return found != m_buttons.cend() ? &found.value() : nullptr;
}
