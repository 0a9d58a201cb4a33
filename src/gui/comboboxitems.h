#pragma once

#include <QStringList>

class QComboBox;

// What the jog panel, its hot keys and the settings binders do with combo
// boxes. A custom item is one whose Qt::UserRole data is the integer 1.

// Moves to the next item with text, never past the last one.
void selectNextComboItem(QComboBox *box);
// Moves to the previous item with text, never before the first one.
void selectPreviousComboItem(QComboBox *box);
// The current text as a number, "," read as "."; 0 when it is no number.
double comboBoxValue(const QComboBox *box);
// Leaving edit mode (editable false) with a typed text that is no item keeps
// it as the one custom item, behind a separator at the end; then sets the
// box's editable state.
void keepComboCustomValue(QComboBox *box, bool editable);
// An empty string is a separator; every item after the first one is custom.
// An empty list leaves the items as they are.
void setComboBoxItems(QComboBox *box, const QStringList &items);
// The item texts in order, a separator as an empty string.
QStringList comboBoxItems(const QComboBox *box);
