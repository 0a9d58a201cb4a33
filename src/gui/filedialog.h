#pragma once

#include <QFileDialog>

class MainSettings;

// Opening program files: the filters, the remembered folder and filter.
class FileDialog : public QFileDialog
{
    Q_OBJECT
public:
    FileDialog();

    // The chosen files, empty when the operator cancelled. A choice stores
    // its folder in "lastFolder" and its filter in "taskLastExtension".
    static QStringList getOpenProgramFiles(QWidget *parent, MainSettings *settings, bool withDxf);
};
