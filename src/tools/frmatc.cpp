#include "tools/frmatc.h"

#include <QListWidget>

frmAtc::frmAtc(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAtc"));
    setWindowTitle(tr("Tools"));
}

void frmAtc::selectPage(int row)
{
    if (auto *pages = findChild<QListWidget *>(QStringLiteral("listWidget")))
        pages->setCurrentRow(row);
}
