#pragma once

#include <QDialog>

namespace hotkey {

class Actions;

// The hot-key table's editor; for now the window that shows it is open.
class frmHotKeys : public QDialog
{
    Q_OBJECT
public:
    frmHotKeys(Actions *actions, QWidget *parent = nullptr);

    Actions *actions() const { return m_actions; }

private:
    Actions *m_actions;
};

} // namespace hotkey
