#pragma once

#include <QMessageBox>

// The question asked before work coordinates are zeroed: Yes or No for the
// axis letters given ("XY", "XZ", "Z", ...). Callers run it with exec() and
// zero unless the answer is No.
class DialogConfirmZeroWork : public QMessageBox
{
public:
    explicit DialogConfirmZeroWork(const QString &axes, QWidget *parent = nullptr);
};
