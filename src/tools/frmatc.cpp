#include "tools/frmatc.h"

frmAtc::frmAtc(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAtc"));
    setWindowTitle(tr("Tools"));
}
