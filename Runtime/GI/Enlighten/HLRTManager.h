#pragma once
// The engine's subclass of the kit's update manager: its own release (under its own
// descriptor) and the system-creation hook, through which the kit's systems become
// AtlasedSystems that know the lightmap atlas their output goes to. Everything else is the
// kit's. Made by CreateHLRTManager through the kit allocator.
//
// Threads: the main thread creates, uses and releases it; the kit's command thread runs what
// it queues.

#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"

namespace morix
{

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties);
    ~HLRTManager() override;
    // Destroys the manager and frees it through the kit allocator.
    void Release() override;
    // A new AtlasedSystem through the kit allocator.
    Enlighten::CpuSystem* CreateSystemObject() override;
};

// A new update manager through the kit allocator, made with the properties; null when the
// allocator has nothing.
HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties);
} // namespace morix
