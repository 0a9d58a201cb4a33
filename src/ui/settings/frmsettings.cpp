#include "frmsettings.h"

frmSettings::frmSettings(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(tr("Settings"));
}

frmSettings::~frmSettings() = default;
