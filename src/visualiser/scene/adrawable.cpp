#include "adrawable.h"

ADrawable::ADrawable(QObject *parent)
    : QObject(parent)
{ }
