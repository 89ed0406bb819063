#pragma once
// The LOD group registry: one flat array of selection records, one per registered LODGroup,
// and per camera the active LOD masks and fades chosen from them. Record 0 is a zero
// placeholder standing for "no group", so an index of 0 never names a group. Every camera
// state keeps exactly one mask and one fade per record: adding a group appends (0, 0) to
// every state, removing one moves the last entry into the freed place, as for the records.
//
// A record's fade slots are read by bit pattern: +0 no fade, a positive value the length of
// the distance band that fades into the next LOD, -0 (0x80000000) a percentage fade inside
// the LOD, 0x80000001 an animated cross-fade to the next LOD (or to culled) and 0x80000003 one
// that may also start from the previous LOD.
//
// The main registry (GetLODGroupRegistry) exists between its start-up and clean-up entries;
// other modules embed registries of their own (Init, Reserve, Clear, Destroy), each with its
// own LOD set index from the shared pool.
//
// Threads: main thread. Culling and node jobs read a camera's arrays while nothing adds or
// removes groups; the reference-point jobs of UpdateChangedLODGroups each write only the
// records of their own hierarchies.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class LODGroup;
struct LODSetVisibility;

enum LODFadeMode : int32_t
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModePercentage = 2,
};

// What a camera's LOD choice reads of the camera.
struct LodCameraParameters
{
    int32_t isOrthographic = 0;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int32_t cameraPixelHeight = 0;
};

constexpr int kMaximumLODLevels = 8;
constexpr uint32_t kMaximumLODGroupRecords = 0x10000000u;
// Fade slot bit patterns.
constexpr uint32_t kLODFadePercentageBits = 0x80000000u;
constexpr uint32_t kLODFadeAnimatedBits = 0x80000001u;
constexpr uint32_t kLODFadeAnimatedFromPreviousBits = 0x80000003u;
// Wall-clock seconds within which a second cull of one camera reuses its decisions.
constexpr double kLODVisibilityUpdateInterval = static_cast<double>(0.001f);

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    float worldSize;
    float cullDistance;
    uint32_t lodCount;
    float thresholds[kMaximumLODLevels];
    float fades[kMaximumLODLevels];
    LODGroup* group;
    uint8_t forcedLODMask;
};

struct CameraLODState
{
    explicit CameraLODState(MemoryLabel label) : masks(label), fades(label) {}

    InstanceID cameraInstanceID = 0;
    double lastUpdateTime = 0.0;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

// The bits of a fade slot, and whether they name one of the animated codes.
uint32_t GetLODFadeBits(float fade);
float LODFadeFromBits(uint32_t bits);
bool IsAnimatedLODFade(float fade);

class LODGroupRegistry
{
public:
    // maximumRecords counts the placeholder; kMaximumLODGroupRecords outside tests.
    explicit LODGroupRegistry(MemoryLabel label = kMemRenderer, uint32_t maximumRecords = kMaximumLODGroupRecords);
    ~LODGroupRegistry();
    LODGroupRegistry(const LODGroupRegistry&) = delete;
    LODGroupRegistry& operator=(const LODGroupRegistry&) = delete;

    // Takes a LOD set index from the pool (0 when there is none), sets bias 1, maximum
    // level 0, duration 0.5, no camera states and the one placeholder record.
    void Init(MemoryLabel label);
    // Frees every camera state, returns the set index to the pool and frees the arrays.
    void Destroy();
    // Capacity for count records, in every camera state too.
    void Reserve(size_t count);
    // Back to the placeholder alone; every camera state keeps one entry.
    void Clear();

    // The new record's index, or 0 (warned, with the group as context) when the registry is
    // full. With transform interest the group's transform joins both change systems.
    uint32_t AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, bool setTransformInterest, float worldSize);
    // The last record moves into index (its group is told its new index).
    void RemoveLODGroup(uint32_t index);
    // Rewrites the record from the group's LODs and settings.
    void UpdateLODGroup(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    // Automatic selection for 0.
    void SetForcedLODMask(uint32_t index, uint8_t mask);

    // The camera's state (made when missing), recomputed when more than the update interval
    // passed since its last update; out points at its arrays.
    void GetLODVisibility(LODSetVisibility& out, InstanceID cameraInstanceID, const LodCameraParameters& parameters, float deltaTime);
    void ComputeLODs(const LodCameraParameters& parameters, uint8_t* masks, float* fades, float deltaTime) const;
    void RemoveCamera(InstanceID cameraInstanceID);
    // Drops the states not updated within the cross-fade duration.
    void PruneStaleCameras();
    // Drops the states as PruneStaleCameras does, at the given time.
    void PruneStaleCamerasAt(double now);

    int32_t GetLODSetIndex() const { return m_LODSetIndex; }
    size_t GetRecordCount() const { return m_Records.size(); }
    const LODGroupRecord& GetRecord(uint32_t index) const { return m_Records[index]; }
    LODGroupRecord& GetRecord(uint32_t index) { return m_Records[index]; }
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    void SetCrossFadeAnimationDuration(float duration) { m_CrossFadeAnimationDuration = duration; }
    size_t GetCameraStateCount() const { return m_CameraStates.size(); }
    const CameraLODState& GetCameraState(size_t position) const { return *m_CameraStates[position]; }
    CameraLODState* FindCameraState(InstanceID cameraInstanceID);

    // The two transform-change systems (-1 while unregistered).
    void RegisterTransformSystems();
    void UnregisterTransformSystems();
    int32_t GetPositionRotationSystem() const { return m_PositionRotationSystem; }
    int32_t GetScaleSystem() const { return m_ScaleSystem; }

private:
    void FreeCameraState(size_t position);

    MemoryLabel m_Label;
    uint32_t m_MaximumRecords;
    int32_t m_LODSetIndex = 0;
    bool m_HoldsSetIndex = false;
    dynamic_array<LODGroupRecord> m_Records;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5f;
    dynamic_array<CameraLODState*> m_CameraStates;
    int32_t m_PositionRotationSystem = -1;
    int32_t m_ScaleSystem = -1;
};

// What a record is filled from: the group's LODs and settings.
struct LODGroupRecordSource
{
    int32_t lodCount = 0;
    const float* screenRelativeHeights = nullptr;
    const float* fadeTransitionWidths = nullptr;
    LODFadeMode fadeMode = kLODFadeModeNone;
    bool animateCrossFading = false;
    // The last LOD lists exactly one renderer, a billboard renderer.
    bool billboardTail = false;
    // Whether LOD 7 lists any renderer (it cannot fade).
    bool lastLODHasRenderers = false;
};
// Fills the record's thresholds, fade slots and cull distance (the point, size and count
// too); true when LOD 7 would have needed a cross-fade to culled (the caller warns).
bool FillLODGroupRecord(LODGroupRecord& record, const LODGroupRecordSource& source, const Vector3f& worldReferencePoint, float worldSize);

// Selection for one record (see ComputeLODs); mask and fade hold the previous decision and
// receive the new one. The LOD count is taken as at most 8.
void SelectLOD(const LODGroupRecord& record, uint32_t startLevel, uint32_t startBit, uint8_t& mask, float& fade, float metric, float step);

// The main registry; null before start-up and after clean-up.
LODGroupRegistry* GetLODGroupRegistry();
// The start-up and clean-up entries (also for programs that do not run the registry).
void CreateLODSetIndexPool();
void DestroyLODSetIndexPool();
void CreateLODGroupRegistry();
void DestroyLODGroupRegistry();
// Entries in use in the pool of LOD set indices (slot 0 included); 0 without a pool.
uint32_t GetLODSetIndexPoolSize();

// Applies pending transform changes to the main registry's records: reference points of
// moved groups in jobs, then a full refresh of groups whose scale changed.
void UpdateChangedLODGroups();
} // namespace morix
