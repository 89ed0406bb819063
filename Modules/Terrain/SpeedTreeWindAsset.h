#pragma once
// SpeedTreeWindAsset (class 228, a NamedObject): one SpeedTree wind description ("m_Wind", a
// SpeedTreeWind in its rest state when made). Awaking it after a load registers its wind with
// the local-wind manager, which keeps its clock and advances it while trees use it; before it is
// destroyed its wind is unregistered again.
//
// Stored form: NamedObject's fields, then "m_Wind" (SpeedTreeWind.h: 1,376 bytes in binary). The
// asset holds no object references.
//
// Main thread, or the loading thread while it is read.

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/Terrain/SpeedTreeWind.h"

namespace morix
{
class SpeedTreeWindAsset final : public NamedObject
{
public:
    explicit SpeedTreeWindAsset(MemoryLabel label);
    ~SpeedTreeWindAsset() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Registers the wind (once, however often it is awoken); the mode is not looked at.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CleanupBeforeDestroy() override;

    SpeedTreeWind& GetWind() { return m_Wind; }
    const SpeedTreeWind& GetWind() const { return m_Wind; }

private:
    SpeedTreeWind m_Wind;
};

void RegisterClass_SpeedTreeWindAsset();
} // namespace morix
