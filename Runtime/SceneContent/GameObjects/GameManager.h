#pragma once
// GameManager: the base of the singleton managers held in the game-manager table. Before a
// manager is destroyed it takes itself out of every slot that still holds it, so no slot
// is left pointing at freed memory.
//
// Threads: main thread (the table itself may be read from any thread).

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
class GameManager : public Object
{
public:
    explicit GameManager(MemoryLabel label) : Object(label) {}
    ~GameManager() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Stores null in each of the 28 manager slots that holds this object.
    void CleanupBeforeDestroy() override;

    // Whether the manager has content worth listing (the level-manager listing may skip
    // managers that answer false).
    virtual bool HasContent() const { return true; }
    virtual void InitializeManager() {}
    virtual void CleanupManager() {}
};

// Class 9, abstract. Main thread, before type indices are assigned.
void RegisterClass_GameManager();

// The manager in a slot of the table, without checks.
Object* GetManagerFromContext(int slot);
} // namespace morix
