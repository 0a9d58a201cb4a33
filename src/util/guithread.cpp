/*
 * Compares the caller's QThread with the one the application object belongs to.
 */
#include "guithread.h"

#include <QCoreApplication>
#include <QThread>

bool isGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
