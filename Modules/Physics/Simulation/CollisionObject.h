#pragma once
// The managed "Collision" a collision message gives scripts, built from one contact report as
// seen from the side being told: the other side's body and collider, the relative velocity
// (negated for side 0), the impulse and the contact points with this side's collider first
// (side 1 negates the normals). A collider that is gone gives instance ID 0.
//
// Main thread, while scripts run.

namespace morix
{
struct ContactReport;

// Null without the module's managed classes.
void* CreateCollisionObject(void* contactReport);
} // namespace morix
