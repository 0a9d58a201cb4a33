#pragma once

#include <QStringList>

#include <functional>

class QWidget;

// Asks the operator for program files, the parent widget given for the
// dialog; empty when nothing was chosen.
using FileChooser = std::function<QStringList(QWidget *parent)>;
