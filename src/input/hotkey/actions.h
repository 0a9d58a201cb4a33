#pragma once

#include <QObject>

namespace hotkey {

// The hot-key registry.
class Actions : public QObject
{
    Q_OBJECT
public:
    explicit Actions(QObject *parent = nullptr);
    ~Actions() override;
};

} // namespace hotkey
