#pragma once
// LightProbes: one scene's baked light probe set (class 258), referenced by its lightmap
// settings: the probes' positions and tetrahedralisation (LightProbeData), their baked
// second-order harmonics and per-light occlusion, and, while realtime GI runs, a realtime
// coefficient buffer the realtime GI owns. Renderers that blend probes sample the set of the
// current lightmap settings through the set's view (GetSetView) of these arrays.
//
// Every change, and every transfer of any kind, runs the engine's lightProbesUpdated list. A
// read made on the loading thread holds the announcement back for the main-thread awake, so
// that the list only ever runs on the main thread.
//
// Stored data whose cells name probes or cells outside the set's lists, or outer cells
// without hull rays, is kept as stored (and written back so) but its view has no cells: the
// set then lights like the ambient probe, with an error naming the asset.
//
// Threads: changes on the main thread; render jobs read the arrays while nothing changes them.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"

namespace morix
{
class LightProbes : public NamedObject
{
public:
    explicit LightProbes(MemoryLabel label);
    ~LightProbes() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Announces a read that was made off the main thread.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    const LightProbeData& GetData() const { return m_Data; }
    // The probes and their cells as a baker or a tool makes them; coefficients and occlusion
    // keep their lengths.
    void SetData(const LightProbeData& data);
    int32_t GetProbeCount() const { return m_Data.GetProbeCount(); }
    // The scripting interface's cell count.
    int32_t GetTetrahedronCount() const { return m_Data.GetTetrahedronCount(); }

    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    // Resized to count and copied.
    void SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, size_t count);
    // Every coefficient zero, the length kept.
    void ClearBakedCoefficients();

    const dynamic_array<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    void SetBakedOcclusion(const LightProbeOcclusion* occlusion, size_t count);
    // Every entry back to no light (-1, 1, -1 in each slot), the length kept.
    void ResetBakedOcclusion();

    // The realtime GI's buffer, one element per probe (not owned). A buffer of another length
    // is refused (false, nothing changes); null always detaches. Waits for the graphics
    // device's outstanding render jobs before the pointer changes.
    bool SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, size_t count);
    const SphericalHarmonicsL2* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }
    size_t GetRealtimeCoefficientCount() const { return m_RealtimeCount; }

    // What light probe sampling reads of the set.
    const LightProbeSetView& GetSetView() const { return m_View; }
    // Whether the cells are usable (see the header's note on damaged data).
    bool HasUsableCells() const { return m_CellsUsable; }

private:
    // After every change: the view over the arrays, the cells checked.
    void RefreshView();
    void AnnounceChange();

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemDynamicArray};
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion{kMemDynamicArray};
    const SphericalHarmonicsL2* m_RealtimeCoefficients = nullptr;
    size_t m_RealtimeCount = 0;
    LightProbeSetView m_View;
    bool m_CellsUsable = true;
    bool m_AnnounceOnAwake = false;
};

// The set the current lightmap settings reference, or null.
LightProbes* GetActiveLightProbes();

// The set's arrays, or null for a null object or one that is no light probe set.
const LightProbeSetView* GetLightProbeSetView(Object* lightProbes);

// Class 258. Main thread, before type indices are assigned.
void RegisterClass_LightProbes();
} // namespace morix
