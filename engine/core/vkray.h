// The ray-triangle test of the engine's ray queries (the track's surface
// query, the car body's dent ray).
#pragma once

class DVector3;

// A hit only from the front side (the side (b - a) x (c - a) points to), at
// any t; u and v weigh corners b and c: hit = (1 - u - v) a + u b + v c.
bool IntersectRayTriangle(const DVector3 &origin, const DVector3 &direction, const DVector3 &a,
                          const DVector3 &b, const DVector3 &c, float *t, float *u, float *v);
