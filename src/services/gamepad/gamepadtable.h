#pragma once

#include "services/gamepad/gamepad.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QTableWidget>
#include <QUuid>

class QComboBox;

// The inputs of one gamepad, "Button Up" first, each with a box that gives it
// a hot-key action, a macro or nothing ("-"). A choice changes the gamepad's
// map at once.
class GamepadTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit GamepadTable(QWidget *parent = nullptr);

    // The rows of the gamepad's inputs showing its map; none empties the
    // table.
    void setGamepad(Gamepad *gamepad);

public Q_SLOTS:
    // Makes the input's row current and scrolls to it.
    void highlightCell(Gamepad::Signals input);

private:
    void fillRows();
    void loadMapping();
    QComboBox *createChoices(int input);

    // What the boxes offer, taken when the table is made: texts and data of
    // the hot-key actions a pad may fire, and the macros' names and ids.
    QList<QPair<QString, int>> m_actions;
    QList<QPair<QString, QUuid>> m_macros;
    // The pad is the manager's, which may delete it when it rebuilds its list.
    QPointer<Gamepad> m_gamepad;
};
