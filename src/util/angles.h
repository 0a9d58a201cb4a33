#pragma once

// Angles in degrees.

// Mapped into [0, 360): -90 gives 270, 720 gives 0.
double normalizeAngle(double angle);

// The shorter way round the circle between two angles in [0, 360).
double angleDistance(double a, double b);
