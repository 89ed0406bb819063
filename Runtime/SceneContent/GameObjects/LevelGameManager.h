#pragma once
// LevelGameManager: the base of managers that belong to a level (they are replaced when a
// level is loaded). Transfers no fields of its own.
//
// Threads: main thread.

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GameManager.h"

namespace morix
{
class LevelGameManager : public GameManager
{
public:
    explicit LevelGameManager(MemoryLabel label);
    ~LevelGameManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    // The class name.
    const char* GetName() const override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Class 3, abstract. Main thread, before type indices are assigned.
void RegisterClass_LevelGameManager();
} // namespace morix
