/*
 * Sets up a titled, otherwise empty dialog for a registry it doesn't own.
 */
#include "input/hotkey/frmhotkeys.h"

namespace hotkey {

frmHotKeys::frmHotKeys(Actions *actions, QWidget *parent)
    : QDialog(parent)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("frmHotKeys"));
    setWindowTitle(tr("Hot keys"));
}

} // namespace hotkey
