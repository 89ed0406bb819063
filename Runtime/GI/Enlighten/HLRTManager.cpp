/*
 * Creates and releases the update manager in kit memory and supplies the system objects the kit
 * asks it for. CreateHLRTManager and Release are a pair: placement new on a GeoAlloc block, then
 * an explicit destructor call and GeoFree.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include <new>

namespace morix
{
namespace
{
// The kit's allocation calls name the file they come from: the class's own source.
constexpr const char* kSourceFile = "Runtime/GI/Enlighten/HLRTManager";
} // namespace

HLRTManager::HLRTManager(const Enlighten::UpdateManagerProperties& properties) : Enlighten::MultithreadCpuUpdateManager(properties, nullptr)
{
}

HLRTManager::~HLRTManager() = default;

void HLRTManager::Release()
{
    HLRTManager* manager = this;
    manager->~HLRTManager();
    Geo::GeoFree(manager, kSourceFile, __LINE__, "HLRTManager this");
}

// The kit receives a plain CpuSystem pointer to an AtlasedSystem, or null when the allocation
// fails. The block is 16-aligned, unlike the manager's 8.
Enlighten::CpuSystem* HLRTManager::CreateSystemObject()
{
    void* memory = Geo::GeoAlloc(sizeof(AtlasedSystem), 16, kSourceFile, __LINE__, "AtlasedSystem");
    return memory != nullptr ? new (memory) AtlasedSystem() : nullptr;
}

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties)
{
    void* memory = Geo::GeoAlloc(sizeof(HLRTManager), 8, kSourceFile, __LINE__, "HLRTManager (properties)");
    return memory != nullptr ? new (memory) HLRTManager(properties) : nullptr;
}
} // namespace morix
static_assert(alignof(morix::HLRTManager) <= 8, "the kit allocation of the manager is 8-aligned");
