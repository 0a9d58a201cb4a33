#pragma once

#include <QGroupBox>

// A group box never so narrow that its title is cut.
class GroupBox : public QGroupBox
{
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

    QSize minimumSizeHint() const override;
};
