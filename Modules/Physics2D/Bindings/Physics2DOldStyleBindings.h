#pragma once
// The old-style internal calls of the 2D physics scripting surface (56 entries, rows in
// Physics2DOldStyleBindings.inc): casts, ray intersections and overlaps in their three result
// forms, collider overlap and contact lists, instance-ID lookups, the casts of bodies and
// colliders, the shapes' points and paths and Collision2D's contacts. Registered from one table
// of names and one of functions before the generated set. Main thread.

namespace morix
{
void RegisterPhysics2DOldStyleBindings();
// The registered names, up to the null end.
const char* const* GetPhysics2DOldStyleNames();
} // namespace morix
