#pragma once

#include <QLineEdit>

#include <memory>

namespace controller {
class Controller;
}

// Shows the link and machine state of one controller in the state colours.
class StatusWidget : public QLineEdit
{
    Q_OBJECT
public:
    explicit StatusWidget(QWidget *parent = nullptr);
    ~StatusWidget() override;

    // Follows controller from now on, instead of the one before; never null.
    void setConnection(controller::Controller *controller);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
