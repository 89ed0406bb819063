#pragma once
// What the colliders, the rigidbodies and the contacts ask of the one 2D world, which sits above
// them: the record the world installs (InstallPhysics2DWorldHooks, from the module's class list).
// The calls in physics2d_world answer as an absent world does while the record is missing or
// outside the world object's lifetime: no solver world, no ground body, no contact map, and the
// list changes and the transform synchronisation do nothing.
//
// Main thread.

namespace morix
{
class b2Body;
class b2World;
class Collider2D;
class ContactMap;
class Rigidbody2D;

struct Physics2DWorldHooks
{
    // The world's solver world and its static ground body (null outside their lifetime).
    b2World* (*solverWorld)() = nullptr;
    b2Body* (*groundBody)() = nullptr;
    // The pairs of touching colliders the contact listener keeps.
    const ContactMap* (*contactMap)() = nullptr;
    // Changed transforms go into the bodies while automatic synchronisation is on.
    void (*syncTransformsIfAuto)() = nullptr;
    // A rigidbody joins and leaves the depth buckets, and its transform's change systems.
    void (*addRigidbody)(Rigidbody2D& rigidbody) = nullptr;
    void (*removeRigidbody)(Rigidbody2D& rigidbody) = nullptr;
    void (*addRigidbodyTransformInterest)(Rigidbody2D& rigidbody) = nullptr;
    void (*removeRigidbodyTransformInterest)(Rigidbody2D& rigidbody) = nullptr;
    // A collider enters or leaves the update lists.
    void (*addColliderGameObject)(Collider2D& collider) = nullptr;
    void (*removeColliderGameObject)(Collider2D& collider) = nullptr;
    // The collider's ignored pairs and its contact pairs (Physics2DWorld's calls of these names).
    void (*removeIgnoredPairs)(const Collider2D& collider) = nullptr;
    void (*beginContactsRebuild)(const Collider2D& collider) = nullptr;
    void (*removeContacts)(const Collider2D& collider) = nullptr;
    void (*flushContacts)(const Collider2D* collider, bool send) = nullptr;
};
void SetPhysics2DWorldHooks(const Physics2DWorldHooks* hooks);
const Physics2DWorldHooks* GetPhysics2DWorldHooks();

namespace physics2d_world
{
b2World* SolverWorld();
b2Body* GroundBody();
const ContactMap* Contacts();
void SyncTransformsIfAuto();
void AddRigidbody(Rigidbody2D& rigidbody);
void RemoveRigidbody(Rigidbody2D& rigidbody);
void AddRigidbodyTransformInterest(Rigidbody2D& rigidbody);
void RemoveRigidbodyTransformInterest(Rigidbody2D& rigidbody);
void AddColliderGameObject(Collider2D& collider);
void RemoveColliderGameObject(Collider2D& collider);
void RemoveIgnoredPairs(const Collider2D& collider);
void BeginContactsRebuild(const Collider2D& collider);
void RemoveContacts(const Collider2D& collider);
void FlushContacts(const Collider2D* collider, bool send);
} // namespace physics2d_world
} // namespace morix
