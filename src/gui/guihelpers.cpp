/*
 * Free functions for style classes, table rows, grid layouts, icons, window placement and tool
 * tips. They keep no state of their own: what has to last between calls lies in dynamic properties
 * of the widget, such as the class text and the two tool tip texts. The style class functions end
 * in setStyleClass, which stores the text and repolishes; the icon functions work on one pixmap
 * taken by iconPixmap.
 */
#include "guihelpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>

namespace {

const char classProperty[] = "class";
constexpr int largestIconSide = 64;

QString styleClassText(const QObject *object) { return object->property(classProperty).toString(); }

QPixmap iconPixmap(const QIcon &icon)
{
    // The side is an upper limit: an icon whose largest pixmap is 24 by 24 is not scaled up to 64.
    const QSize size = icon.actualSize(QSize(largestIconSide, largestIconSide));
    return icon.pixmap(size, QIcon::Normal, QIcon::Off);
}

} // namespace

void repolishWidget(QWidget *widget, bool keepFont)
{
    // Taken before the style runs, because unpolish and polish may replace a font set by hand.
    const QFont font = widget->font();
    QStyle *style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    if (keepFont)
        widget->setFont(font);
}

void setStyleClass(QWidget *widget, const QString &classText, bool keepFont)
{
    widget->setProperty(classProperty, classText);
    // A changed property alone does not restyle the widget; style sheet rules that match it are
    // applied on polishing.
    repolishWidget(widget, keepFont);
}

void clearStyleClass(QWidget *widget, bool keepFont) { setStyleClass(widget, QString(), keepFont); }

void addStyleClass(QWidget *widget, const QString &word, bool keepFont)
{
    if (hasStyleClass(widget, word))
        return;
    const QString text = styleClassText(widget) + QLatin1Char(' ') + word;
    setStyleClass(widget, text.trimmed(), keepFont);
}

void removeStyleClass(QWidget *widget, const QString &word, bool keepFont)
{
    // Whole words are compared, so removing "red" leaves "redder", and a word present twice goes
    // completely.
    QStringList words = styleClasses(widget);
    // A text without the word is set again unchanged, stray blanks and all.
    const QString text
        = words.removeAll(word) > 0 ? words.join(QLatin1Char(' ')) : styleClassText(widget);
    setStyleClass(widget, text.trimmed(), keepFont);
}

QStringList styleClasses(const QObject *object)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return styleClassText(object).split(blanks, Qt::SkipEmptyParts);
}

bool hasStyleClass(const QObject *object, const QString &word)
{
    return styleClasses(object).contains(word);
}

void markInlineLineEdits(const QList<QWidget *> &widgets)
{
    // Sets the property without repolishing, so a style that matches it takes effect at the next
    // polish.
    for (QWidget *widget : widgets)
        widget->setProperty("inlineLineEdit", true);
}

QWidget *createCenteredCheckBox(bool checked)
{
    // Has no parent: the caller takes ownership, for instance by placing it in a table cell.
    auto *widget = new QWidget;
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    auto *checkBox = new QCheckBox(widget);
    checkBox->setChecked(checked);
    layout->addWidget(checkBox);
    return widget;
}

bool isCellCheckBoxChecked(const QTableWidget *table, int row, int column)
{
    // A cell without such a widget reads as unchecked rather than crash.
    const QWidget *cell = table->cellWidget(row, column);
    // Relies on the check box being the first item of the cell's layout, as createCenteredCheckBox
    // builds it.
    QLayoutItem *first = cell && cell->layout() ? cell->layout()->itemAt(0) : nullptr;
    const auto *checkBox = first ? qobject_cast<const QCheckBox *>(first->widget()) : nullptr;
    return checkBox && checkBox->isChecked();
}

void moveTableRowUp(QTableWidget *table)
{
    const int row = table->currentRow();
    const int column = table->currentColumn();
    if (row <= 0)
        return;
    // For row 3 the new row is 2 and the old one becomes 4. The items go from 4 to 2, then row 4
    // is removed. takeItem releases an item from the table, which setItem requires.
    table->insertRow(row - 1);
    for (int c = 0; c < table->columnCount(); ++c)
        table->setItem(row - 1, c, table->takeItem(row + 1, c));
    table->removeRow(row + 1);
    // The moved row stays current, so a repeated call moves the same row on.
    table->setCurrentCell(row - 1, column);
}

void moveTableRowDown(QTableWidget *table)
{
    const int row = table->currentRow();
    const int column = table->currentColumn();
    if (row < 0 || row >= table->rowCount() - 1)
        return;
    // For row 1 the new row is 3, behind the neighbour at 2. Removing row 1 afterwards brings the
    // moved row to 2, which is row + 1.
    table->insertRow(row + 2);
    for (int c = 0; c < table->columnCount(); ++c)
        table->setItem(row + 2, c, table->takeItem(row, c));
    table->removeRow(row);
    table->setCurrentCell(row + 1, column);
}

void appendTableRow(QTableWidget *table, const std::function<void(QTableWidget *, int)> &fill)
{
    const int row = table->rowCount();
    // The row exists before fill runs, so fill can set its cells at once.
    table->insertRow(row);
    fill(table, row);
}

void removeSelectedTableRows(QTableWidget *table)
{
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    for (int i = ranges.size() - 1; i >= 0; --i) {
        // From the bottom up: of rows 2 to 4, removing 2 first would shift the other two to new
        // numbers.
        for (int row = ranges.at(i).bottomRow(); row >= ranges.at(i).topRow(); --row)
            table->removeRow(row);
    }
}

void removeGridItem(QGridLayout *grid, int row, int column)
{
    QLayoutItem *item = grid->itemAtPosition(row, column);
    if (!item)
        return;
    if (QWidget *widget = item->widget()) {
        grid->removeWidget(widget);
        // Deleted from the event loop, as the call may come from a signal of this very widget.
        widget->deleteLater();
    } else {
        // removeItem gives up ownership, so the item has to be deleted here.
        grid->removeItem(item);
        delete item;
    }
}

void clearGridLayoutRow(QGridLayout *grid, int row)
{
    // An item spanning several columns goes whole at its first cell; its other cells are then
    // empty and skipped. The rows below keep their numbers.
    for (int column = 0; column < grid->columnCount(); ++column)
        removeGridItem(grid, row, column);
}

void stackGridLayoutInColumn(QGridLayout *grid)
{
    if (!grid)
        return;
    // Collected in full before anything moves, since moving changes the cells being read. A grid
    // of A B over C D becomes A, B, C, D from top to bottom.
    QList<QWidget *> widgets;
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            QLayoutItem *item = grid->itemAtPosition(row, column);
            // A widget spanning several cells is met once per cell.
            if (item && item->widget() && !widgets.contains(item->widget()))
                widgets.append(item->widget());
        }
    }
    for (QWidget *widget : qAsConst(widgets))
        grid->removeWidget(widget);
    for (int row = 0; row < widgets.size(); ++row)
        grid->addWidget(widgets.at(row), row, 0);
}

QIcon tintIcon(const QIcon &icon, const QColor &color)
{
    if (icon.isNull())
        return icon;
    QPixmap pixmap = iconPixmap(icon);
    QPainter painter(&pixmap);
    // SourceIn keeps the shape from the pixmap's alpha and takes the colour from the fill, whose
    // own alpha scales the result.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

void setButtonIconColor(QAbstractButton *button, const QColor &color)
{
    QIcon icon = tintIcon(button->icon(), color);
    // The style greys a disabled icon by its lightness, which leaves a light
    // tint as it was: a disabled button looked as usable as an enabled one.
    if (!icon.isNull()) {
        QColor faint = color;
        // An opaque colour gets an alpha of 0.35, which makes the disabled pixmap fainter without
        // relying on its lightness.
        faint.setAlphaF(color.alphaF() * 0.35);
        icon.addPixmap(iconPixmap(tintIcon(icon, faint)), QIcon::Disabled);
    }
    button->setIcon(icon);
}

QIcon invertIcon(const QIcon &icon)
{
    if (icon.isNull())
        return icon;
    QImage image = iconPixmap(icon).toImage();
    // InvertRgb leaves the alpha channel alone, so transparent parts stay transparent.
    image.invertPixels(QImage::InvertRgb);
    return QIcon(QPixmap::fromImage(image));
}

void invertButtonIcon(QAbstractButton *button) { button->setIcon(invertIcon(button->icon())); }

QVector3D colorToVector3D(const QColor &color)
{
    // The components run from 0 to 1; alpha is dropped.
    return QVector3D(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

QWidget *outermostWidgetOf(const QObject *object)
{
    QWidget *outermost = nullptr;
    // Starts at the parent, so the object itself is not a candidate. Parents that are no widgets
    // are climbed through, and the walk goes on past dialogs to their parents.
    for (QObject *o = object ? object->parent() : nullptr; o; o = o->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(o))
            outermost = widget;
    }
    return outermost;
}

void fitIntoScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // What a window manager draws around the window lies outside its size.
    const QSize frame = window->frameGeometry().size() - window->size();
    // With room for 1000 by 700 and a frame of 10 by 40, a window of 1200 by 600 becomes 990 by
    // 600. The minimum size wins over the room.
    const QSize size
        = window->size().boundedTo(room.size() - frame).expandedTo(window->minimumSize());
    QRect placed(window->frameGeometry().topLeft(), size + frame);
    placed.moveRight(qMin(placed.right(), room.right()));
    placed.moveBottom(qMin(placed.bottom(), room.bottom()));
    // Left and top come last: a window too large for the room then runs out at the right and
    // bottom, and its title bar stays reachable.
    placed.moveLeft(qMax(placed.left(), room.left()));
    placed.moveTop(qMax(placed.top(), room.top()));
    window->resize(size);
    window->move(placed.topLeft());
}

void setToolTipReason(QWidget *widget, const QString &reason)
{
    static const char ownProperty[] = "toolTipWithoutReason";
    static const char shownProperty[] = "toolTipWithReason";
    const QString current = widget->toolTip();
    QString own = widget->property(ownProperty).toString();
    // A tool tip other than the one shown last was set from outside and becomes the new own text.
    // With "Start" and the reason "Busy" the tip is "Start" over "Busy"; a later empty reason
    // finds that tip unchanged and restores "Start".
    if (current != widget->property(shownProperty).toString())
        own = current;
    QString shown = own;
    if (!reason.isEmpty())
        shown = own.isEmpty() ? reason : own + QLatin1Char('\n') + reason;
    widget->setProperty(ownProperty, own);
    widget->setProperty(shownProperty, shown);
    if (current != shown)
        widget->setToolTip(shown);
}
