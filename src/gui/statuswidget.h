#pragma once

#include <QLineEdit>

#include <memory>

namespace controller {
class Controller;
}

// Shows the link and machine state of one controller in the state colours.
// Its text is always shown whole: one wider than the field is drawn in a
// smaller font.
class StatusWidget : public QLineEdit
{
    Q_OBJECT
public:
    explicit StatusWidget(QWidget *parent = nullptr);
    ~StatusWidget() override;

    // Follows controller from now on, instead of the one before; never null.
    void setConnection(controller::Controller *controller);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The width the field has for its text, in pixels.
    int textRoom() const;

    class Impl;
    std::unique_ptr<Impl> m_impl;
};
