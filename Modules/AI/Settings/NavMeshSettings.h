#pragma once
// NavMeshSettings (class 196, level-manager slot 27): a scene's link to its baked navigation
// data. Its class initialisation makes the one navigation manager when the engine starts and
// its class clean-up destroys it at shutdown.
//
// Threads: main thread.

#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"

namespace morix
{
class NavMeshSettings : public LevelGameManager
{
public:
    explicit NavMeshSettings(MemoryLabel label);
    ~NavMeshSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();
};

void RegisterClass_NavMeshSettings();
} // namespace morix
