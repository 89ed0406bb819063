#pragma once
// The internal calls of "MorixEngine.Physics2D" that answer scripts' 2D queries: the hits come
// back with their colliders as managed objects.
//
// Main thread.

namespace morix
{
void RegisterPhysics2DQueryCalls();
} // namespace morix
