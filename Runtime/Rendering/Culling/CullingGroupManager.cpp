/*
 * Runs the spheres of all enabled culling groups through one camera's cull and reports the changes
 * to scripts. UpdateForCamera copies what the jobs need into one temporary record, cuts the
 * spheres into ranges for up to 16 jobs and waits for them; SendEvents then compares the fresh
 * state bytes with the previous ones and calls the script hook. Only groups aimed at the camera
 * are reported, and reporting is what brings the previous bytes up to date, so a visible bit
 * cleared by another camera's cull causes no event by itself. Hooks may change the group list, so
 * sending works from a snapshot and checks each entry again before use.
 */
#include "Runtime/Rendering/Culling/CullingGroupManager.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CullingGroupScriptingHooks*> s_CullingGroupScriptingHooks;
constinit CullingGroupManager* s_CullingGroupManager = nullptr;

void CreateCullingGroupManagerAtStartup(void*) { CreateCullingGroupManager(); }
void DestroyCullingGroupManagerAtCleanup(void*) { DestroyCullingGroupManager(); }
const RegisterRuntimeInitializeAndCleanup s_CullingGroupManagerRegistration(&CreateCullingGroupManagerAtStartup,
                                                                            &DestroyCullingGroupManagerAtCleanup);

constexpr int32_t kSpheresPerJob = 256;
// Also the size of the per-job arrays in the job record, so the job count must never exceed it.
constexpr int32_t kMaxJobs = 16;

// Bits combined per group: 3 recomputes bands and tests visibility, 2 recomputes bands and clears
// the visible bit, 0 keeps the bands and clears the visible bit.
enum CullingGroupMode : uint8_t
{
    kCullingGroupModeClearVisibility = 0,
    kCullingGroupModeVisibility = 1,
    kCullingGroupModeBands = 2,
};

// A group's settings, read on the main thread for the jobs. The pointers lead into the group's own
// arrays and stay valid because the main thread waits for the jobs before anything can resize
// them.
struct GroupEntry
{
    const Sphere* spheres;
    uint8_t* states;
    Vector3f referencePoint;
    const CullingGroupThreshold* thresholds;
    int32_t thresholdCount;
    uint8_t mode;
    // Also false for a group without thresholds, whose spheres must not be cut by distance.
    bool clearBeyondLastBand;
};

// A run of spheres within one group. Ranges do not overlap, so jobs write separate state bytes and
// need no lock.
struct SphereRange
{
    int32_t group;
    int32_t first;
    int32_t count;
};

// One camera's sphere jobs: the groups, their ranges cut per job, and what the visibility
// test reads. Occlusion is decided when a job runs: the query before it may turn it off.
struct CullingGroupJobData
{
    Plane planes[NodeCullParameters::kMaxCullingPlanes];
    int32_t planeCount = 0;
    const SceneCullOutput* output = nullptr;
    const OcclusionCullingInterface* occlusion = nullptr;
    GroupEntry* groups = nullptr;
    SphereRange* ranges = nullptr;
    int32_t jobFirstRange[kMaxJobs] = {};
    int32_t jobRangeCount[kMaxJobs] = {};
};

// Four spheres' x, y, z and radius in four registers.
struct FourSpheres
{
    __m128 x, y, z, r;
};

FourSpheres LoadFourSpheres(const Sphere* spheres)
{
    // Each load takes x, y, z and the radius behind them. It is unaligned because the storage is
    // the script's array; the transpose then gives one register per component.
    FourSpheres s{_mm_loadu_ps(&spheres[0].center.x), _mm_loadu_ps(&spheres[1].center.x), _mm_loadu_ps(&spheres[2].center.x),
                  _mm_loadu_ps(&spheres[3].center.x)};
    _MM_TRANSPOSE4_PS(s.x, s.y, s.z, s.r);
    return s;
}

// Compares squared distance minus squared radius with the squared thresholds, which avoids a root.
// With thresholds 10 and 20 (stored as 100 and 400), a sphere 15 away with radius 5 gives 225 - 25
// = 200, so band 1. A value equal to a threshold is not beyond it.
int32_t BandOfSphere(const Sphere& sphere, const GroupEntry& group)
{
    const Vector3f d = sphere.center - group.referencePoint;
    const float t = d.x * d.x + d.y * d.y + d.z * d.z - sphere.radius * sphere.radius;
    int32_t band = 0;
    while (band < group.thresholdCount && group.thresholds[band].squared[0] < t)
        ++band;
    return band;
}

// The bands of four spheres as 32-bit lanes: how many thresholds each lies beyond.
__m128i BandsOfFour(const FourSpheres& s, const GroupEntry& group, __m128 px, __m128 py, __m128 pz)
{
    const __m128 dx = _mm_sub_ps(s.x, px);
    const __m128 dy = _mm_sub_ps(s.y, py);
    const __m128 dz = _mm_sub_ps(s.z, pz);
    const __m128 t = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), _mm_mul_ps(s.r, s.r));
    __m128i bands = _mm_setzero_si128();
    for (int32_t k = 0; k < group.thresholdCount; ++k)
    {
        // The aligned load depends on the 16-byte alignment of CullingGroupThreshold.
        const __m128 beyond = _mm_cmplt_ps(_mm_load_ps(group.thresholds[k].squared), t);
        // Sorted thresholds: once no sphere lies beyond one, none lies beyond the next.
        if (_mm_movemask_ps(beyond) == 0)
            break;
        // A lane beyond the threshold holds -1, so subtracting the mask adds 1 to its band.
        bands = _mm_sub_epi32(bands, _mm_castps_si128(beyond));
    }
    return bands;
}

// All lanes set for the spheres that no plane rejects (n.c + d >= -r for every plane).
__m128 InsideOfFour(const FourSpheres& s, const Plane* planes, int32_t planeCount)
{
    const __m128 negativeRadius = _mm_sub_ps(_mm_setzero_ps(), s.r);
    __m128 rejected = _mm_setzero_ps();
    for (int32_t p = 0; p < planeCount; ++p)
    {
        const Plane& plane = planes[p];
        __m128 distance = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(plane.normal.x), s.x), _mm_mul_ps(_mm_set1_ps(plane.normal.y), s.y));
        distance = _mm_add_ps(_mm_add_ps(distance, _mm_mul_ps(_mm_set1_ps(plane.normal.z), s.z)), _mm_set1_ps(plane.distance));
        // One plane is enough to reject a sphere. The strict compare keeps a sphere that just
        // touches a plane from outside, and with no planes every sphere counts as inside.
        rejected = _mm_or_ps(rejected, _mm_cmplt_ps(distance, negativeRadius));
    }
    return _mm_andnot_ps(rejected, _mm_castsi128_ps(_mm_set1_epi32(-1)));
}

// The single-sphere form of InsideOfFour, for the up to three spheres left at the end of a range.
// Both must treat touching spheres alike, or the result would depend on where a range was cut.
bool SphereInsidePlanes(const Sphere& sphere, const Plane* planes, int32_t planeCount)
{
    for (int32_t p = 0; p < planeCount; ++p)
        if (Dot(planes[p].normal, sphere.center) + planes[p].distance < -sphere.radius)
            return false;
    return true;
}

// One range by the group's mode, each state byte written once. With bands the byte becomes
// the band (the visible bit cleared), else the band bits stay; then the visibility test sets
// or clears bit 7, by the planes here or by the occlusion buffer. Beyond the last finite band
// a sphere is not visible.
void RunRange(const CullingGroupJobData& data, const SphereRange& range)
{
    const GroupEntry& group = data.groups[range.group];
    const Sphere* spheres = group.spheres;
    uint8_t* states = group.states;
    const int32_t begin = range.first;
    const int32_t end = range.first + range.count;
    const bool bands = (group.mode & kCullingGroupModeBands) != 0;
    bool planesDecide = (group.mode & kCullingGroupModeVisibility) != 0;
    const OcclusionCullingInterface* occlusion = data.occlusion;
    const SceneCullOutput& output = *data.output;
    // Evaluated in the job, after the occlusion query has finished, because useOcclusion is not
    // final before that. If the visibility or either interface function is missing, the planes
    // decide instead.
    const bool occlusionDecides = planesDecide && output.useOcclusion && output.occlusionVisibility != nullptr && occlusion != nullptr &&
                                  occlusion->CullSpheresWithOcclusion != nullptr && occlusion->GetOcclusionBuffer != nullptr;
    planesDecide = planesDecide && !occlusionDecides;
    // Bands run from 0 to 127, so a limit of 128 lets all of them pass. With three finite
    // thresholds the limit is 3: bands 0 to 2 can be visible, band 3 cannot.
    const int32_t visibleBelowBand = group.clearBeyondLastBand ? group.thresholdCount : kCullingGroupBandMask + 1;

    const __m128 px = _mm_set1_ps(group.referencePoint.x);
    const __m128 py = _mm_set1_ps(group.referencePoint.y);
    const __m128 pz = _mm_set1_ps(group.referencePoint.z);
    const __m128i bandMask = _mm_set1_epi32(kCullingGroupBandMask);
    const __m128i visibleBit = _mm_set1_epi32(kCullingGroupVisibleBit);
    const __m128i limit = _mm_set1_epi32(visibleBelowBand);
    int32_t i = begin;
    // Only whole fours are taken, so the four-byte state write never reaches into a neighbouring
    // range that another job may be writing.
    for (; i + 4 <= end; i += 4)
    {
        const FourSpheres s = LoadFourSpheres(spheres + i);
        uint32_t packed;
        std::memcpy(&packed, states + i, sizeof(packed));
        const __m128i zero = _mm_setzero_si128();
        // Interleaving with zeros twice widens each state byte to a 32-bit lane, the width of the
        // bands and compare masks.
        const __m128i old = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(packed)), zero), zero);
        const __m128i band = bands ? BandsOfFour(s, group, px, py, pz) : _mm_and_si128(old, bandMask);
        // The occlusion test below decides bit 7 for itself.
        __m128i visible = planesDecide ? _mm_castps_si128(InsideOfFour(s, data.planes, data.planeCount)) : zero;
        visible = _mm_and_si128(visible, _mm_cmplt_epi32(band, limit));
        const __m128i state = _mm_or_si128(band, _mm_and_si128(visible, visibleBit));
        // Narrows the lanes back to bytes. The last pack must saturate as unsigned: band 2 with
        // the visible bit is 130, which a signed pack would cut to 127.
        packed = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(state, state), state)));
        std::memcpy(states + i, &packed, sizeof(packed));
    }
    for (; i < end; ++i)
    {
        const Sphere& sphere = spheres[i];
        const int32_t band = bands ? BandOfSphere(sphere, group) : (states[i] & kCullingGroupBandMask);
        // When occlusion decides, planesDecide is false, so the byte is stored with bit 7 clear
        // until the call below.
        const bool visible = planesDecide && band < visibleBelowBand && SphereInsidePlanes(sphere, data.planes, data.planeCount);
        states[i] = static_cast<uint8_t>(band | (visible ? kCullingGroupVisibleBit : 0));
    }
    if (occlusionDecides)
    {
        // Comes after the loops because they rewrite whole state bytes and would wipe its visible
        // bits. The cast relies on a sphere being four floats, centre then radius.
        occlusion->CullSpheresWithOcclusion(reinterpret_cast<const Vector4f*>(spheres),
                                            occlusion->GetOcclusionBuffer(output.occlusionVisibility), begin, end, states,
                                            kCullingGroupVisibleBit, true);
        // The call above is given no distance limit, so spheres past the last finite threshold
        // lose their visible bit here; the band mask keeps the other seven bits.
        if (group.clearBeyondLastBand)
            for (int32_t k = begin; k < end; ++k)
                if ((states[k] & kCullingGroupBandMask) >= group.thresholdCount)
                    states[k] &= kCullingGroupBandMask;
    }
}

void CullingGroupJob(void* userData, uint32_t jobIndex)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    const int32_t first = data.jobFirstRange[jobIndex];
    for (int32_t r = 0; r < data.jobRangeCount[jobIndex]; ++r)
        RunRange(data, data.ranges[first + r]);
}

// Used as the job's cleanup callback, or called directly when there is no job queue. The arrays go
// first because the record holds their addresses.
void FreeCullingGroupJobData(void* userData)
{
    CullingGroupJobData* data = static_cast<CullingGroupJobData*>(userData);
    MORIX_FREE(kMemTempJobAlloc, data->groups);
    MORIX_FREE(kMemTempJobAlloc, data->ranges);
    MORIX_DELETE(data, kMemTempJobAlloc);
}

uint8_t ModeForCamera(const CullingGroup& group, InstanceID cameraID)
{
    uint8_t mode = kCullingGroupModeVisibility;
    if (group.GetThresholdCount() > 0)
        mode |= kCullingGroupModeBands;
    if (group.GetTargetCamera() != cameraID)
        mode &= ~kCullingGroupModeVisibility;
    return mode;
}

// A group as the snapshot of the sending walk saw it: its address may be reused by a group
// made from a handler, so the serial tells the two apart.
struct SnapshotEntry
{
    CullingGroup* group;
    uint64_t serial;
};

// Calls change(i) for each sphere whose state differs from its previous one (and, with
// visibleOnly, is visible), in index order. Unchanged runs of 16 are skipped at once: between
// culls nearly every state stays as it was.
template<class Change>
void ForEachChange(const uint8_t* states, const uint8_t* previous, int32_t count, bool visibleOnly, Change&& change)
{
    int32_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
        // One bit per byte that differs. The inversion also sets the upper 16 bits, which belong
        // to no sphere and are masked off.
        uint32_t mask = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before))) & 0xFFFFu;
        // The byte mask collects each state's top bit, which is exactly the visible bit.
        if (visibleOnly)
            mask &= static_cast<uint32_t>(_mm_movemask_epi8(now));
        // Each step clears the lowest set bit: a mask of binary 1010 reports i + 1, then i + 3.
        for (; mask != 0; mask &= mask - 1)
            change(i + std::countr_zero(mask));
    }
    for (; i < count; ++i)
        if (states[i] != previous[i] && (!visibleOnly || (states[i] & kCullingGroupVisibleBit) != 0))
            change(i);
}
} // namespace

void SetCullingGroupScriptingHooks(const CullingGroupScriptingHooks* hooks) { s_CullingGroupScriptingHooks.Set(hooks); }
const CullingGroupScriptingHooks* GetCullingGroupScriptingHooks() { return s_CullingGroupScriptingHooks.Get(); }

CullingGroupManager* GetCullingGroupManagerPtr() { return s_CullingGroupManager; }

void CreateCullingGroupManager()
{
    if (s_CullingGroupManager == nullptr)
        s_CullingGroupManager = MORIX_NEW(CullingGroupManager, kMemCulling);
}

void DestroyCullingGroupManager()
{
    CullingGroupManager* manager = s_CullingGroupManager;
    // Cleared before the delete, so a lookup during destruction finds no manager.
    s_CullingGroupManager = nullptr;
    MORIX_DELETE(manager, kMemCulling);
}

CullingGroupManager::CullingGroupManager() : m_Groups(kMemDynamicArray) {}

CullingGroupManager::~CullingGroupManager()
{
    // The manager does not own the groups, and they may outlive it. Index -1 marks them disabled,
    // so their destructors do not look for a list that is gone.
    for (CullingGroup* group : m_Groups)
        group->SetListIndex(-1);
}

void CullingGroupManager::Add(CullingGroup& group)
{
    if (group.IsEnabled())
        return;
    // The stored index must equal the group's position in the list; Remove finds the group by it
    // without a search.
    group.SetListIndex(static_cast<int32_t>(m_Groups.size()));
    m_Groups.push_back(&group);
    ++m_ChangeCount;
}

void CullingGroupManager::Remove(CullingGroup& group)
{
    const int32_t index = group.GetListIndex();
    // The identity check keeps a stale index from removing some other group.
    if (index < 0 || size_t(index) >= m_Groups.size() || m_Groups[size_t(index)] != &group)
        return;
    // The last group fills the gap, so order is not kept: removing A from A, B, C leaves C, B, and
    // C's index becomes 0.
    CullingGroup* last = m_Groups.back();
    m_Groups[size_t(index)] = last;
    last->SetListIndex(index);
    m_Groups.pop_back();
    // Must follow the index update above: when the group is itself the last one, that update has
    // just written its old index back.
    group.SetListIndex(-1);
    // Lets SendEvents notice that a handler changed the list.
    ++m_ChangeCount;
}

void CullingGroupManager::RemoveTargetCamera(InstanceID cameraID)
{
    // The groups stay enabled and in the list; only their aim is dropped.
    for (CullingGroup* group : m_Groups)
        if (group->GetTargetCamera() == cameraID)
            group->SetTargetCamera(0);
}

void CullingGroupManager::UpdateForCamera(const NodeCullParameters& parameters, InstanceID cameraID, SceneCullOutput& output,
                                          CullResults& results)
{
    if (m_Groups.empty())
        return;
    const int32_t groupCount = static_cast<int32_t>(m_Groups.size());
    int64_t total = 0;
    for (const CullingGroup* group : m_Groups)
        total += group->GetSphereCount();
    // With no spheres the job setup is skipped, but the events step below still runs.
    if (total > 0)
    {
        CullingGroupJobData* data = MORIX_NEW(CullingGroupJobData, kMemTempJobAlloc);
        data->planeCount = std::clamp(parameters.cullingPlaneCount, 0, NodeCullParameters::kMaxCullingPlanes);
        std::copy(parameters.cullingPlanes, parameters.cullingPlanes + data->planeCount, data->planes);
        data->output = &output;
        data->occlusion = GetOcclusionCullingInterface();
        data->groups = static_cast<GroupEntry*>(MORIX_MALLOC(kMemTempJobAlloc, sizeof(GroupEntry) * size_t(groupCount)));
        for (int32_t g = 0; g < groupCount; ++g)
        {
            CullingGroup& group = *m_Groups[size_t(g)];
            GroupEntry& entry = data->groups[g];
            entry.spheres = group.GetSpheres();
            entry.states = group.GetStates();
            entry.mode = ModeForCamera(group, cameraID);
            entry.referencePoint = Vector3f(0.0f, 0.0f, 0.0f);
            entry.thresholds = nullptr;
            entry.thresholdCount = 0;
            entry.clearBeyondLastBand = false;
            if ((entry.mode & kCullingGroupModeBands) != 0)
            {
                // Resolved on the main thread, so the jobs read a plain point and never touch
                // scene objects.
                entry.referencePoint = group.ResolveReferencePoint();
                entry.thresholds = group.GetThresholds();
                entry.thresholdCount = group.GetThresholdCount();
                entry.clearBeyondLastBand = !group.IsLastThresholdInfinite();
            }
        }

        const int32_t sum = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
        const int32_t workers = GetJobWorkerCount();
        // Rounds up to one job per 256 spheres, then limits that by the worker count. For example,
        // 600 spheres and 2 workers give min(3, 16, 6) = 3 jobs of 200; without workers there is
        // one job.
        int32_t jobCount = std::min((sum + kSpheresPerJob - 1) / kSpheresPerJob, kMaxJobs);
        jobCount = std::max(1, std::min(jobCount, workers > 0 ? 2 * workers + 2 : 1));
        const int32_t perJob = (sum + jobCount - 1) / jobCount;
        // Each job's run of spheres, laid end to end across the groups, is one range per group
        // it touches; a run has at most groupCount + 1 boundaries in it.
        data->ranges = static_cast<SphereRange*>(MORIX_MALLOC(kMemTempJobAlloc, sizeof(SphereRange) * size_t(groupCount + jobCount)));
        // Each range ends at the end of a group, of a job or of both, so there are at most
        // groupCount + jobCount. Groups of 300 and 100 spheres in two jobs of 200 give {0, 0, 200}
        // for the first job, then {0, 200, 100} and {1, 0, 100} for the second.
        int32_t rangeCount = 0;
        int32_t group = 0;
        int32_t inGroup = 0;
        for (int32_t job = 0; job < jobCount; ++job)
        {
            int32_t left = std::min(perJob, sum - job * perJob);
            data->jobFirstRange[job] = rangeCount;
            while (left > 0 && group < groupCount)
            {
                const int32_t available = m_Groups[size_t(group)]->GetSphereCount() - inGroup;
                // Passes over empty groups as well as a group that the previous range used up.
                if (available <= 0)
                {
                    ++group;
                    inGroup = 0;
                    continue;
                }
                const int32_t take = std::min(available, left);
                data->ranges[rangeCount++] = SphereRange{group, inGroup, take};
                inGroup += take;
                left -= take;
            }
            data->jobRangeCount[job] = rangeCount - data->jobFirstRange[job];
        }

        if (GetJobQueue() == nullptr)
        {
            // Without a job system (tools, tests) the occlusion query ran inline already.
            for (int32_t job = 0; job < jobCount; ++job)
                CullingGroupJob(data, static_cast<uint32_t>(job));
            FreeCullingGroupJobData(data);
        }
        else
        {
            JobGroupHandle fence;
            // The dependency makes the occlusion query finish first, since the jobs read its
            // results. The cleanup callback now owns the record, so nothing below may use it.
            fence.SubmitIterationsAfterOrRunHere(&CullingGroupJob, data, static_cast<uint32_t>(jobCount), results.occlusionQueryFence,
                                                 &FreeCullingGroupJobData, kJobFlagStartAtOnce);
            // The wait is required: SendEvents reads the state bytes, and its hooks may resize or
            // destroy the arrays the jobs work on.
            SyncJobGroup(fence);
        }
    }
    SendEvents(cameraID);
}

void CullingGroupManager::SendEvents(InstanceID cameraID)
{
    // The live list is not walked while hooks run, because a handler can reorder it. A group that
    // a handler enables gets no events from this walk.
    dynamic_array<SnapshotEntry> snapshot(kMemTempAlloc);
    for (CullingGroup* group : m_Groups)
        if (group->GetTargetCamera() == cameraID)
            snapshot.push_back(SnapshotEntry{group, group->GetSerial()});
    const uint32_t changeAtSnapshot = m_ChangeCount;
    // Whether the group is still alive, enabled and aimed at this camera.
    auto stillAimed = [&](const SnapshotEntry& entry) {
        // The order matters: the pointer is looked up in the list before it is followed, since the
        // group may have been destroyed. If the count has not moved, the list is the same and the
        // search is skipped.
        if (m_ChangeCount != changeAtSnapshot && std::find(m_Groups.begin(), m_Groups.end(), entry.group) == m_Groups.end())
            return false;
        return entry.group->GetSerial() == entry.serial && entry.group->GetTargetCamera() == cameraID;
    };
    for (const SnapshotEntry& entry : snapshot)
    {
        // Pass 0 reports changed spheres that are visible now, pass 1 the changes that remain.
        // Going from 0x80, 0x01, 0x02 to 0x00, 0x81, 0x02, pass 0 sends index 1, pass 1 sends
        // index 0, and index 2 is not sent.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (!stillAimed(entry))
                break;
            CullingGroup& group = *entry.group;
            // Fetched again in each pass, because the handler of pass 0 may have resized the
            // arrays.
            const int32_t count = group.GetSphereCount();
            uint8_t* states = group.GetStates();
            uint8_t* previous = group.GetPreviousStates();
            const bool visibleOnly = pass == 0;
            int32_t changed = 0;
            // Counted first so that the event array can be allocated at its exact size.
            ForEachChange(states, previous, count, visibleOnly, [&](int32_t) { ++changed; });
            CullingGroupEvent* events =
                changed > 0 ? static_cast<CullingGroupEvent*>(MORIX_MALLOC(kMemTempAlloc, sizeof(CullingGroupEvent) * size_t(changed)))
                            : nullptr;
            int32_t written = 0;
            ForEachChange(states, previous, count, visibleOnly, [&](int32_t i) {
                events[written++] = CullingGroupEvent{i, previous[i], states[i], {0, 0}};
                // Overwritten only after the event has taken the old value, and before the hook
                // runs, so pass 1 does not send the same change again.
                previous[i] = states[i];
            });
            const CullingGroupScriptingHooks* hooks = GetCullingGroupScriptingHooks();
            // Called in both passes even when nothing changed, then with a null array and count 0.
            // The array is freed right after the call, so the hook must not keep its address.
            if (hooks != nullptr && hooks->sendEvents != nullptr)
                hooks->sendEvents(group, events, written);
            if (events != nullptr)
                MORIX_FREE(kMemTempAlloc, events);
        }
    }
}
} // namespace morix
