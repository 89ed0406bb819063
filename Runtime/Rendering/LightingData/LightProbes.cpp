/*
 * Reads and writes light probe sets and keeps for each a view of plain pointers over its arrays,
 * which sampling uses. Reads and the setters that can move an array rebuild the view through
 * RefreshView, which checks the cells first and hides them when an index falls outside its list;
 * only then is the change announced. Off the main thread the announcement is merely marked, and
 * AwakeFromLoad makes it later. The realtime coefficients are borrowed, so replacing them first
 * waits for the graphics device's jobs.
 */
#include "Runtime/Rendering/LightingData/LightProbes.h"

#include <algorithm>
#include <type_traits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

namespace morix
{
namespace
{
constexpr int kLightProbesVersion = 1;

// "Matrix3x4f": twelve floats held column by column, stored row by row as e_rc.
struct StoredMatrix3x4
{
    static constexpr const char* kTypeName = "Matrix3x4f";
    static constexpr const char* kNames[3][4] = {
        {"e00", "e01", "e02", "e03"},
        {"e10", "e11", "e12", "e13"},
        {"e20", "e21", "e22", "e23"},
    };
    // Borrowed from the tetrahedron being transferred, so a read writes straight into its matrix.
    float* elements;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The loops follow the stored order, the index the memory order: e12 (row 1, column 2) is
        // the seventh value in the stream but elements[3 * 2 + 1], the eighth float in memory.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(elements[3 * column + row], kNames[row][column]);
    }
};

// Slot lists of another length the current binary read met; the asset's read names itself in
// the error. Reads of one thread do not interleave.
thread_local int t_RefusedSlotLists = 0;

// A "staticvector" of four: stored as the count 4 and the four values. The binary read refuses
// a list of another length (its slots keep their values); the tolerant read takes at most four.
// Either way the rest is read past, so the stream stays in step.
template<class TransferFunction, class T>
void TransferFourSlots(TransferFunction& transfer, T (&slots)[LightProbeOcclusion::kSlotCount], const char* name)
{
    // A temporary list carries the stored count, which a fixed array could not report back after a
    // read.
    dynamic_array<T> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        stored.assign(slots, slots + LightProbeOcclusion::kSlotCount);
    transfer.TransferWithTypeString(stored, name, "staticvector");
    if constexpr (TransferFunction::IsReading())
    {
        if (kIsBinaryReadKind<TransferFunction> && stored.size() != LightProbeOcclusion::kSlotCount)
        {
            ++t_RefusedSlotLists;
            return;
        }
        // A shorter list fills only the leading slots: with two stored values, slots 2 and 3 keep
        // what they held before.
        const size_t kept = std::min<size_t>(stored.size(), LightProbeOcclusion::kSlotCount);
        for (size_t i = 0; i < kept; ++i)
            slots[i] = stored[i];
    }
}

// A "vector" of Vector3f whose element nodes carry the vector meta flag.
template<class TransferFunction>
void TransferVectorList(TransferFunction& transfer, dynamic_array<Vector3f>& list, const char* name)
{
    // Only the type tree build spells the nodes out by hand, because the element's flag has to be
    // given there; one default element describes the layout of them all.
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        transfer.BeginTransfer(name, "vector", &list, kMetaFlagNone);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
        Vector3f element;
        transfer.Transfer(element, "data", kMetaFlagVectorField);
        transfer.EndArrayTransfer();
        transfer.Align();
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(list, name);
}

// The stored invariants sampling relies on: probe indices inside the positions, neighbours
// inside the cells, hull rays for the probes of every outer cell.
bool CellsFitTheirLists(const LightProbeData& data)
{
    const size_t probes = data.m_Positions.size();
    const size_t cells = data.m_Tetrahedralization.m_Tetrahedra.size();
    const size_t rays = data.m_Tetrahedralization.m_HullRays.size();
    // A negative index fails the first test, before the cast could turn it into a huge unsigned
    // value.
    auto inside = [](int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; };
    // A set without cells passes, so an empty set counts as usable.
    for (const Tetrahedron& cell : data.m_Tetrahedralization.m_Tetrahedra)
    {
        const bool outer = cell.indices[3] < 0;
        for (int k = 0; k < 3; ++k)
        {
            // An outer cell needs its three vertices in both lists. With 10 positions and 8 hull
            // rays, vertex 9 is fine in an inner tetrahedron but fails the set when an outer cell
            // names it.
            if (!inside(cell.indices[k], probes) || (outer && !inside(cell.indices[k], rays)))
                return false;
        }
        if (!outer && !inside(cell.indices[3], probes))
            return false;
        // The test covers outer cells too, so a single neighbour of -1 anywhere makes the whole
        // set unusable.
        for (int32_t neighbour : cell.neighbors)
        {
            if (!inside(neighbour, cells))
                return false;
        }
    }
    return true;
}
} // namespace

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static constexpr const char* kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static constexpr const char* kNeighbourNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighbourNames[i]);
    StoredMatrix3x4 stored{matrix};
    transfer.Transfer(stored, "matrix");
}

template<class TransferFunction>
void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    TransferFourSlots(transfer, m_ProbeOcclusionLightIndex, "m_ProbeOcclusionLightIndex");
    TransferFourSlots(transfer, m_Occlusion, "m_Occlusion");
    TransferFourSlots(transfer, m_OcclusionMaskChannel, "m_OcclusionMaskChannel");
}

template<class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Align();
    TransferVectorList(transfer, m_HullRays, "m_HullRays");
    transfer.Align();
}

template<class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    // The order of these calls and the Align steps between them are the stored layout; moving one
    // would make existing data decode differently.
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Align();
    TransferVectorList(transfer, m_Positions, "m_Positions");
    transfer.Align();
    TransferUnalignedMap(transfer, m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
}

MORIX_IMPLEMENT_TYPE_RECORD(LightProbes);

// Points the view at the still empty arrays, so it can be read before any data arrives.
LightProbes::LightProbes(MemoryLabel label) : NamedObject(label) { RefreshView(); }

LightProbes::~LightProbes() = default;

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Starts the count afresh, so lists refused while another asset was read on this thread are
    // not reported against this one.
    if constexpr (TransferFunction::IsReading())
        t_RefusedSlotLists = 0;
    // The asset holds no object references.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.SetVersion(kLightProbesVersion);
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
        transfer.Align();
        transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
        transfer.Align();
    }
    if constexpr (TransferFunction::IsReading())
    {
        // The read may have moved or resized the arrays, so the view is rebuilt before the errors
        // below use m_CellsUsable and before the change is announced.
        RefreshView();
        if (t_RefusedSlotLists != 0)
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                   "The light probes '%s' hold %d occlusion lists of other than four entries: those lists are left "
                                   "unoccluded.",
                                   GetName(), t_RefusedSlotLists);
        t_RefusedSlotLists = 0;
        if (!m_CellsUsable)
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                   "The light probes '%s' hold cells that name probes, cells or hull rays outside their lists: objects "
                                   "take the ambient light in place of these probes.",
                                   GetName());
    }
    AnnounceChange();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(LightProbes);

void LightProbes::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    if (m_AnnounceOnAwake)
        AnnounceChange();
}

void LightProbes::AnnounceChange()
{
    // Several changes made off the main thread leave one flag, and so lead to a single
    // announcement at awake.
    if (!CurrentThreadIsMainThread())
    {
        m_AnnounceOnAwake = true;
        return;
    }
    // Cleared before the callbacks run: this announcement also covers one still pending, and the
    // awake does not repeat it.
    m_AnnounceOnAwake = false;
    GetEngineCallbacks().lightProbesUpdated.Invoke();
}

// Has to run after anything that can reallocate or resize an array, because the view holds raw
// pointers and copied counts that would otherwise go stale.
void LightProbes::RefreshView()
{
    m_CellsUsable = CellsFitTheirLists(m_Data);
    m_View = MakeLightProbeSetView(m_Data);
    if (!m_CellsUsable)
    {
        // Only the view loses its cells. m_Data keeps them, so a write gives back what was read
        // and GetTetrahedronCount still reports the stored number.
        m_View.tetrahedra = nullptr;
        m_View.tetrahedronCount = 0;
    }
    m_View.bakedCoefficients = m_BakedCoefficients.data();
    m_View.bakedCount = static_cast<int32_t>(m_BakedCoefficients.size());
    m_View.occlusion = m_BakedLightOcclusion.data();
    m_View.occlusionCount = static_cast<int32_t>(m_BakedLightOcclusion.size());
    m_View.realtimeCoefficients = m_RealtimeCoefficients;
    m_View.realtimeCount = m_RealtimeCoefficients != nullptr ? static_cast<int32_t>(m_RealtimeCount) : 0;
}

void LightProbes::SetData(const LightProbeData& data)
{
    // GetData hands out a reference to m_Data, so the argument can be the member itself; then
    // there is nothing to copy.
    if (&data != &m_Data)
        m_Data = data;
    RefreshView();
    AnnounceChange();
}

// When the pointer is the set's own array, count can only shorten it: of 8 entries, a count of 5
// keeps 5 and a count of 12 keeps all 8. Clearing first would destroy the source of the copy.
void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, size_t count)
{
    // The set's own array given back keeps its leading count entries.
    if (coefficients != nullptr && coefficients == m_BakedCoefficients.data())
        m_BakedCoefficients.resize(std::min(count, m_BakedCoefficients.size()));
    else
    {
        // A null pointer ends here with an empty array, whatever count says.
        m_BakedCoefficients.clear();
        if (coefficients != nullptr)
            m_BakedCoefficients.assign(coefficients, coefficients + count);
    }
    RefreshView();
    AnnounceChange();
}

void LightProbes::ClearBakedCoefficients()
{
    // The entries change in place, so the view's pointer and count stay right and no RefreshView
    // is needed.
    for (SphericalHarmonicsL2& coefficients : m_BakedCoefficients)
        coefficients.SetZero();
    AnnounceChange();
}

void LightProbes::SetBakedOcclusion(const LightProbeOcclusion* occlusion, size_t count)
{
    // Passing the set's own array only trims it, as in SetBakedCoefficients.
    if (occlusion != nullptr && occlusion == m_BakedLightOcclusion.data())
        m_BakedLightOcclusion.resize(std::min(count, m_BakedLightOcclusion.size()));
    else
    {
        m_BakedLightOcclusion.clear();
        if (occlusion != nullptr)
            m_BakedLightOcclusion.assign(occlusion, occlusion + count);
    }
    RefreshView();
    AnnounceChange();
}

void LightProbes::ResetBakedOcclusion()
{
    // Overwrites in place, so the view stays valid here as well.
    for (LightProbeOcclusion& entry : m_BakedLightOcclusion)
        entry = LightProbeOcclusion();
    AnnounceChange();
}

bool LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, size_t count)
{
    // The length matters only for a real buffer; null passes with any count. With 20 probes, a
    // count of 19 or 21 is refused before any job is waited for.
    if (coefficients != nullptr && count != static_cast<size_t>(GetProbeCount()))
        return false;
    // Render jobs may be blending the buffer that goes.
    SyncCurrentDeviceJobs();
    // The set and its view keep just the pointer, so the caller must keep the buffer alive until
    // it is replaced or detached.
    m_RealtimeCoefficients = coefficients;
    m_RealtimeCount = coefficients != nullptr ? count : 0;
    RefreshView();
    AnnounceChange();
    return true;
}

LightProbes* GetActiveLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    Object* object = settings != nullptr ? settings->GetLightProbes() : nullptr;
    // The settings return a plain Object, so its type is checked before the cast, and an object of
    // another class reads as no set.
    return object != nullptr && object->IsDerivedFrom(&LightProbes::s_TypeRecord) ? static_cast<LightProbes*>(object) : nullptr;
}

const LightProbeSetView* GetLightProbeSetView(Object* lightProbes)
{
    if (lightProbes == nullptr || !lightProbes->IsDerivedFrom(&LightProbes::s_TypeRecord))
        return nullptr;
    // This points into the asset itself: later refreshes show through it, but it must not be used
    // once the asset is gone.
    return &static_cast<LightProbes*>(lightProbes)->GetSetView();
}

void RegisterClass_LightProbes()
{
    RegisterClass<LightProbes>({.className = "LightProbes", .classID = 258, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(LightProbes);
} // namespace morix
