#include "sharedptrdelayeddelete.h"

#include <QCoreApplication>

SharedPtrDelayedDelete::SharedPtrDelayedDelete()
    : QObject(nullptr)
{ }

void SharedPtrDelayedDelete::release() { deleteLater(); }

void SharedPtrDelayedDelete::deleter(SharedPtrDelayedDelete *object)
{
    if (QCoreApplication::closingDown())
        delete object;
    else
        object->release();
}
