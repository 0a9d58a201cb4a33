#pragma once

#include <QObject>

// The installed themes and the one in use.
class ThemeManager : public QObject
{
    Q_OBJECT
public:
    explicit ThemeManager(QObject *parent = nullptr);
    ~ThemeManager() override;
};
