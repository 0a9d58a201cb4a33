/*
 * Ends a shared object in one of two ways: at once while the application closes, else through its
 * virtual release(), which defers the deletion.
 */
#include "sharedptrdelayeddelete.h"

#include "postable.h"

#include <QCoreApplication>

SharedPtrDelayedDelete::SharedPtrDelayedDelete()
    : QObject(nullptr)
{ }

void SharedPtrDelayedDelete::release() { deleteAfterBatch(this); }

void SharedPtrDelayedDelete::deleter(SharedPtrDelayedDelete *object)
{
    if (QCoreApplication::closingDown())
        delete object;
    else
        object->release();
}
