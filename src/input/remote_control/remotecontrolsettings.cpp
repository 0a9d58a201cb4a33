/*
 * Sets up an empty window; Qt::Window makes it top-level even with a parent.
 */
#include "input/remote_control/remotecontrolsettings.h"

RemoteControlSettings::RemoteControlSettings(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("RemoteControlSettings"));
    setWindowTitle(tr("Remotes and joysticks"));
}
