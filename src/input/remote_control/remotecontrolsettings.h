#pragma once

#include <QWidget>

// The remotes' and joysticks' settings window, shown beside the main window.
class RemoteControlSettings : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteControlSettings(QWidget *parent = nullptr);
};
