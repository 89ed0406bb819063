#pragma once
// The world's solver contact listener: each begin, end, pre-solve and post-solve report of the
// solver becomes a change of the world's contact map (states, touching counts, one point record
// per solver contact with the world manifold and impulses). The solver calls it inside its step
// and while fixtures or bodies are destroyed; it never creates or destroys solver objects.
//
// Main thread.

#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"

namespace morix
{
class ContactMap;

class Physics2DContactListener final : public b2ContactListener
{
public:
    explicit Physics2DContactListener(ContactMap& map) : m_Map(map) {}

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    ContactMap& m_Map;
};
} // namespace morix
