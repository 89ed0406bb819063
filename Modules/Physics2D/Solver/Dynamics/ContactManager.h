#pragma once
// The contact manager of a world: the broad phase, the contact list, and the life of every
// contact from the pair that creates it to the pass that destroys it, told to the listener.

#include <cstdint>

#include "Modules/Physics2D/Solver/Collision/BroadPhase.h"

namespace morix
{
class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;

class b2ContactManager
{
public:
    b2ContactManager();
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    // The broad phase's callback: the two proxies' user data are b2FixtureProxy records.
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    void FindNewContacts();
    // Filters, keeps, destroys or updates every contact.
    void Collide();
    // While a step runs (the world sets m_deferDestroys) a listener or an editor that acts
    // while locked may be walking the very contact: it is disabled and only marked, and
    // DestroyDeferred ends it once the step is over.
    void Destroy(b2Contact* contact);
    void DestroyDeferred();
    // Drops the pending proxy moves and destroys every contact (touching ones end first).
    void ResetContacts();

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    int32_t m_contactCount;
    b2ContactFilter* m_contactFilter;
    b2ContactListener* m_contactListener;
    b2BlockAllocator* m_allocator;
    bool m_deferDestroys;

private:
    void DestroyNow(b2Contact* contact);
};
} // namespace morix
