/*
 * Ties one stored wind to the local-wind manager. AwakeFromLoad registers m_Wind after the base
 * class has awoken, and CleanupBeforeDestroy and the destructor both unregister it. The manager is
 * fetched anew for each call and may be absent, in which case that step is skipped.
 */
#include "Modules/Terrain/SpeedTreeWindAsset.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Terrain/SpeedTreeLocalWind.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(SpeedTreeWindAsset);

SpeedTreeWindAsset::SpeedTreeWindAsset(MemoryLabel label) : NamedObject(label) {}

// An asset deleted without its clean-up (Object::Delete) must not leave its wind registered.
SpeedTreeWindAsset::~SpeedTreeWindAsset()
{
    // After a regular CleanupBeforeDestroy this is the second call for the same wind, so
    // UnregisterWind has to accept one that is no longer registered.
    if (SpeedTreeLocalWind* localWind = GetSpeedTreeLocalWind())
        localWind->UnregisterWind(m_Wind);
}

template<class TransferFunction>
void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Passes that only remap references have nothing to find in the wind, and the constexpr test
    // keeps its transfer from being instantiated for them.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
        transfer.Transfer(m_Wind, "m_Wind");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(SpeedTreeWindAsset);

void SpeedTreeWindAsset::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    if (SpeedTreeLocalWind* localWind = GetSpeedTreeLocalWind())
        localWind->RegisterWind(m_Wind);
}

void SpeedTreeWindAsset::CleanupBeforeDestroy()
{
    // Unregistering comes ahead of the base clean-up, the reverse of the order in AwakeFromLoad.
    if (SpeedTreeLocalWind* localWind = GetSpeedTreeLocalWind())
        localWind->UnregisterWind(m_Wind);
    NamedObject::CleanupBeforeDestroy();
}

namespace
{
// The class keeps no state of its own: both class hooks are empty.
void InitializeSpeedTreeWindAssetClass() {}
void CleanupSpeedTreeWindAssetClass() {}
} // namespace

void RegisterClass_SpeedTreeWindAsset()
{
    RegisterClass<SpeedTreeWindAsset>({.className = "SpeedTreeWindAsset",
                                       .module = "Terrain",
                                       .classID = 228,
                                       .base = &NamedObject::s_TypeRecord,
                                       .initializeClass = &InitializeSpeedTreeWindAssetClass,
                                       .cleanupClass = &CleanupSpeedTreeWindAssetClass});
}
MORIX_REGISTER_MODULE_CLASS(Terrain, SpeedTreeWindAsset);
} // namespace morix
