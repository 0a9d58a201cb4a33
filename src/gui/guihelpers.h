#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <functional>

class QAbstractButton;
class QGridLayout;
class QObject;
class QTableWidget;
class QWidget;

// Style classes: the dynamic property "class" holds blank-separated words that
// the theme's style sheet selects on. A change shows only after a re-polish,
// which the setters do.

// Polishes the widget again; keepFont gives it back the font it had.
void repolishWidget(QWidget *widget, bool keepFont = false);
void setStyleClass(QWidget *widget, const QString &classText, bool keepFont = false);
void clearStyleClass(QWidget *widget, bool keepFont = false);
// Adds the word unless the widget already carries it as a whole word.
void addStyleClass(QWidget *widget, const QString &word, bool keepFont = false);
// Removes the whole word wherever it stands; other words stay as they are.
void removeStyleClass(QWidget *widget, const QString &word, bool keepFont = false);
QStringList styleClasses(const QObject *object);
bool hasStyleClass(const QObject *object, const QString &word);
// Sets the property "inlineLineEdit" on each widget, without a re-polish.
void markInlineLineEdits(const QList<QWidget *> &widgets);

// Shows why the widget does nothing now after its own tool tip, or only its
// own tool tip when reason is empty. A tool tip its window sets meanwhile
// becomes its own.
void setToolTipReason(QWidget *widget, const QString &reason);

// Table cells and rows.

// A parentless widget holding one centred check box, for setCellWidget.
QWidget *createCenteredCheckBox(bool checked);
// The cell must hold a widget made by createCenteredCheckBox.
bool isCellCheckBoxChecked(const QTableWidget *table, int row, int column);
// Move the items (not the cell widgets) of the current row one row up or down.
void moveTableRowUp(QTableWidget *table);
void moveTableRowDown(QTableWidget *table);
void appendTableRow(QTableWidget *table, const std::function<void(QTableWidget *, int)> &fill);
void removeSelectedTableRows(QTableWidget *table);

// Grid layouts.

// Deletes the cell's widget later, or its item at once.
void removeGridItem(QGridLayout *grid, int row, int column);
void clearGridLayoutRow(QGridLayout *grid, int row);
// Puts every widget of the grid, row by row, into column 0, one per row.
void stackGridLayoutInColumn(QGridLayout *grid);

// Icons: single pixmaps of at most 64 by 64 pixels.

// The icon's shape in one colour; a null icon stays null.
QIcon tintIcon(const QIcon &icon, const QColor &color);
// The button's icon in that colour, and faint while the button is disabled.
void setButtonIconColor(QAbstractButton *button, const QColor &color);
QIcon invertIcon(const QIcon &icon);
void invertButtonIcon(QAbstractButton *button);

// Red, green and blue from 0 to 1, for the shader colours of the 3D view.
QVector3D colorToVector3D(const QColor &color);

// Windows.

// Keeps a window within the room its screen leaves for windows: no larger
// than that room (nor smaller than its minimum), and moved into it.
void fitIntoScreen(QWidget *window);

// The outermost widget among the object's ancestors (the object itself not
// counted); null when none is a widget.
QWidget *outermostWidgetOf(const QObject *object);
