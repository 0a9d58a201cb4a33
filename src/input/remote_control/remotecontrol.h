#pragma once

#include <QObject>

namespace remote_control {

// The hand-wheel pendant and the devices that drive the machine from outside.
class RemoteControl : public QObject
{
    Q_OBJECT
public:
    explicit RemoteControl(QObject *parent = nullptr);
    ~RemoteControl() override;
};

} // namespace remote_control
