/*
 * The copy operations carry values over with assign(), so each object's attributes stay bound to
 * that object instead of the source.
 */
#include "backgroundtaskattributes.h"

namespace controller {

BackgroundTaskAttributes::BackgroundTaskAttributes() = default;

BackgroundTaskAttributes::BackgroundTaskAttributes(const BackgroundTaskAttributes &other)
    : AttributeStorage()
{
    assign(other);
}

BackgroundTaskAttributes &BackgroundTaskAttributes::operator=(const BackgroundTaskAttributes &other)
{
    if (this != &other)
        assign(other);
    return *this;
}

} // namespace controller
