/*
 * Keeps a pointer to the first source constructed; sources built while it lives are not promoted
 * when it goes.
 */
#include "windowgeometrysource.h"

namespace {
WindowGeometrySource *currentSource = nullptr;
} // namespace

WindowGeometrySource *WindowGeometrySource::current() { return currentSource; }

WindowGeometrySource::WindowGeometrySource()
{
    if (!currentSource)
        currentSource = this;
}

WindowGeometrySource::~WindowGeometrySource()
{
    if (currentSource == this)
        currentSource = nullptr;
}
