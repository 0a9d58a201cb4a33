#pragma once

#include <QLineEdit>

// A line edit as wide as its text.
class LineEditFitContent : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEditFitContent(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
