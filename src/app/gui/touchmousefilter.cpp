/*
 * Lets events through untouched: filterBefore answers false, so nothing is eaten, and the other
 * hooks do nothing.
 */
#include "touchmousefilter.h"

TouchMouseFilter::TouchMouseFilter() = default;

TouchMouseFilter::~TouchMouseFilter() = default;

bool TouchMouseFilter::filterBefore(QObject *, QEvent *) { return false; }

void TouchMouseFilter::filterAfter(QObject *, QEvent *) { }

void TouchMouseFilter::tearDown() { }
