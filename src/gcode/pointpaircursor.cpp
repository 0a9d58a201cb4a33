/*
 * Sums the distances of the pairs still ahead and leaves the cursor at its end.
 */
#include "pointpaircursor.h"

#include "vector3dmath.h"

float PointPairCursor::polylineLength()
{
    float length = 0;
    while (next())
        length += v3::distance(from(), to());
    return length;
}
