#pragma once

#include <QDialog>

// The tool database and tool-change settings of the connected controller;
// for now the window the Tools menu opens. It tells when the tool-change
// settings were saved, so that the tool-change panel reads them again.
class frmAtc : public QDialog
{
    Q_OBJECT
public:
    explicit frmAtc(QWidget *parent = nullptr);

    // Shows the page of that row of the page list.
    void selectPage(int row);

Q_SIGNALS:
    void updateToolChangeSettings();
};
