/*
 * Schedules and runs the jobs that turn a camera's node sources into visible index lists, from the
 * occlusion query to the packed result. Each group of jobs shares one heap record, which the
 * group's combine step deletes. The query and the node cull meet in the scene cull output: the
 * query's combine may clear useOcclusion, and the node jobs, which wait on the query's fence, read
 * the flag only when they run. Workers need no locks because each index writes its own visibility,
 * failure byte or list slice.
 */
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"

#include <algorithm>
#include <new>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/NodeCulling.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
namespace
{
constexpr int32_t kNodeCullMinimumPerRange = 256;
constexpr int32_t kMaxOcclusionQueryJobs = 6;
// A bypass list up to this size lives on the job's stack.
constexpr size_t kStackBypassBytes = 2000;

// Slot 0 of the visibilities is the camera's own and is only borrowed; slots from 1 up are created
// for the query and destroyed by the combine step.
struct OcclusionQueryJobData
{
    const OcclusionCullingInterface* occlusion;
    CullResults* results;
    int32_t jobCount;
    OcclusionVisibility* visibilities[kMaxOcclusionQueryJobs];
    uint8_t failed[kMaxOcclusionQueryJobs];
};

void OcclusionQueryJob(void* userData, uint32_t index)
{
    OcclusionQueryJobData& data = *static_cast<OcclusionQueryJobData*>(userData);
    // A true result means failure. It goes into a byte of its own, so parallel jobs never write
    // the same element.
    const bool failed = data.occlusion->QueryCameraVisibility(data.visibilities[index], data.results->parameters, 0, static_cast<int32_t>(index),
                                                              data.jobCount);
    data.failed[index] = failed ? 1 : 0;
}

void CombineOcclusionQueryJobs(void* userData)
{
    OcclusionQueryJobData* data = static_cast<OcclusionQueryJobData*>(userData);
    SceneCullOutput& output = data->results->sceneCullOutput;
    bool failed = false;
    for (int32_t i = 0; i < data->jobCount; ++i)
        failed = failed || data->failed[i] != 0;
    // One failed part is enough to skip the merge. With the flag cleared, the static source is
    // culled like the others and the frustum test replaces the occlusion test.
    if (failed)
        output.useOcclusion = false;
    else if (data->occlusion->CombineVisibilities != nullptr)
        data->occlusion->CombineVisibilities(output, data->results->parameters.occlusionData, data->visibilities, data->jobCount);
    // Starts at 1 because slot 0 belongs to the output, which the node cull still reads.
    for (int32_t i = 1; i < data->jobCount; ++i)
    {
        if (data->occlusion->DestroyVisibility != nullptr)
            data->occlusion->DestroyVisibility(data->visibilities[i], true, kMemTempJobAlloc);
    }
    MORIX_DELETE(data, kMemTempJobAlloc);
}

// One record per non-empty source. ranges and survivors run in parallel: survivors[r] tells how
// many indices range r left at the start of its slice.
struct NodeCullListJob
{
    const NodeCullParameters* parameters;
    SceneCullOutput* output;
    int32_t sourceIndex;
    uint32_t rangeCount;
    JobRange ranges[kMaxJobRanges];
    uint32_t survivors[kMaxJobRanges];
};

bool IsStaticUnderOcclusion(const SceneCullOutput& output, int32_t sourceIndex)
{
    return sourceIndex == static_cast<int32_t>(NodeSourceKind::Static) && output.useOcclusion;
}

void CullSceneNodesJob(void* userData, uint32_t rangeIndex)
{
    NodeCullListJob& job = *static_cast<NodeCullListJob*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    // Set first, so that a range leaving early counts as empty when the ranges are packed.
    job.survivors[rangeIndex] = 0;
    if (IsStaticUnderOcclusion(*job.output, job.sourceIndex))
        return;
    VisibleIndexList& list = job.output->lists[job.sourceIndex];
    const int32_t first = static_cast<int32_t>(range.start);
    // A static list made for the occlusion data has room for its static objects only.
    const int32_t end = std::min(static_cast<int32_t>(range.start + range.count), list.capacity);
    // With start 0, count 1000 and capacity 400, end is 400. A range that begins at or beyond the
    // capacity has nothing to write and keeps its count of zero.
    if (end <= first)
        return;
    // The slice begins at the range's own offset and is as long as the range, so its survivors
    // cannot reach a neighbour's slice. The indices stored in it still count from the start of the
    // source, not of the range.
    VisibleIndexList part{list.indices + first, 0, end - first};
    job.survivors[rangeIndex] = static_cast<uint32_t>(CullNodeRange(*job.parameters, *job.output, job.sourceIndex, first, end, part));
}

void CombineSceneCullRanges(void* userData)
{
    NodeCullListJob* job = static_cast<NodeCullListJob*>(userData);
    VisibleIndexList& list = job->output->lists[job->sourceIndex];
    if (IsStaticUnderOcclusion(*job->output, job->sourceIndex))
    {
        // Here the list size comes from the occlusion query, not from the survivor counts, and it
        // is limited to the capacity before the filter walks the list.
        const NodeSource& source = job->parameters->sources[job->sourceIndex];
        list.size = std::min(list.size, list.capacity);
        FilterOcclusionVisibleNodes(*job->parameters, source.nodes, source.bounds, list);
    }
    else
    {
        // Closes the gaps between slices: survivor counts of 10, 0 and 5 give a list of 15. Ranges
        // are packed in order, so ascending slices stay ascending as a whole.
        list.size = static_cast<int32_t>(CompactRangeResults(list.indices, sizeof(int32_t), job->ranges, job->survivors, job->rangeCount));
    }
    MORIX_DELETE(job, kMemTempJobAlloc);
}
} // namespace

int32_t CullNodeRange(const NodeCullParameters& parameters, const SceneCullOutput& output, int32_t sourceIndex, int32_t first, int32_t end,
                      VisibleIndexList& list)
{
    const NodeSource& source = parameters.sources[sourceIndex];
    // Every test only removes nodes, so the layer distance goes first with the masks: one
    // ordered pass over the nodes and boxes instead of a second, indexed one.
    CullNodeRangeByMasksAndLayerDistance(parameters, source.nodes, source.bounds, first, end, list);
    // Without occlusion the frustum planes decide for every source, the static one included.
    if (!output.useOcclusion)
    {
        CullNodesByPlanes(parameters, source.bounds, list);
    }
    else if (sourceIndex == static_cast<int32_t>(NodeSourceKind::Dynamic))
    {
        // Nodes that occluders must not hide skip the occlusion test and get the frustum test.
        const size_t bytes = sizeof(int32_t) * static_cast<size_t>(list.size);
        // The buffer holds 500 indices, but the heap takes over at 2000 bytes: 499 survivors (1996
        // bytes) stay on the stack, 500 do not. It is sized for the case where every survivor
        // bypasses the occlusion test.
        int32_t stackIndices[kStackBypassBytes / sizeof(int32_t)];
        int32_t* storage = stackIndices;
        if (bytes >= kStackBypassBytes)
            storage = static_cast<int32_t*>(MORIX_MALLOC(kMemTempAlloc, bytes));
        VisibleIndexList bypass{storage, 0, list.size};
        SplitNodesByOcclusionFlag(source.nodes, list, bypass);
        CullNodesByOcclusion(source.bounds, output.occlusionVisibility, list);
        // The bypass nodes were taken out of this list, so there is room to put them back. Merging
        // sorts again, because the packed list must ascend: {3, 9} and {5} become {3, 5, 9}.
        if (bypass.size != 0)
        {
            CullNodesByPlanes(parameters, source.bounds, bypass);
            MergeSortedIndexList(list, bypass);
        }
        if (storage != stackIndices)
            MORIX_FREE(kMemTempAlloc, storage);
    }
    else if (sourceIndex != static_cast<int32_t>(NodeSourceKind::Static))
    {
        // Sources other than static and dynamic take the occlusion test with no bypass. The static
        // source does not get here under occlusion, since its range job returns before calling
        // this function.
        CullNodesByOcclusion(source.bounds, output.occlusionVisibility, list);
    }
    // Comes last, so it sees only nodes that passed the tests above. It is called once per range,
    // so calls may overlap on several workers with the same user data.
    if (parameters.customCullFunction != nullptr)
        parameters.customCullFunction(source.nodes, source.bounds, list, parameters.customCullUserData);
    return list.size;
}

void ScheduleOcclusionQueryJobs(CullResults& results)
{
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    SceneCullOutput& output = results.sceneCullOutput;
    // On this exit the fence is not submitted and useOcclusion keeps its value.
    if (!output.useOcclusion || output.occlusionVisibility == nullptr || occlusion == nullptr || occlusion->QueryCameraVisibility == nullptr)
        return;
    OcclusionQueryJobData* data = MORIX_NEW(OcclusionQueryJobData, kMemTempJobAlloc);
    data->occlusion = occlusion;
    data->results = &results;
    // A query override, or a runtime that cannot create further visibilities, also forces a single
    // job.
    const bool single = GetJobWorkerCount() <= 2 || results.parameters.occlusionQueryOverride != nullptr || occlusion->CreateVisibility == nullptr;
    data->jobCount = single ? 1 : kMaxOcclusionQueryJobs;
    // The first job writes straight into the camera's visibility; the merge then has only the
    // extra ones to bring in.
    data->visibilities[0] = output.occlusionVisibility;
    for (int32_t i = 1; i < data->jobCount; ++i)
        data->visibilities[i] = occlusion->CreateVisibility(results.parameters.occlusionData, nullptr, kMemTempJobAlloc);
    std::fill(data->failed, data->failed + kMaxOcclusionQueryJobs, uint8_t(0));
    if (GetJobQueue() == nullptr)
    {
        // Without a job system (tools, tests) the jobs run here, in order.
        for (int32_t i = 0; i < data->jobCount; ++i)
            OcclusionQueryJob(data, static_cast<uint32_t>(i));
        CombineOcclusionQueryJobs(data);
        return;
    }
    results.occlusionQueryFence.SubmitIterationsOrRunHere(&OcclusionQueryJob, data, static_cast<uint32_t>(data->jobCount),
                                                          &CombineOcclusionQueryJobs, kJobFlagStartAtOnce);
}

int32_t CountNonEmptySceneLists(const NodeSource* sources)
{
    int32_t count = 0;
    for (int i = 0; i < kNodeSourceCount; ++i)
        count += sources[i].count > 0 ? 1 : 0;
    return count;
}

void MergeSortedIndexList(VisibleIndexList& target, const VisibleIndexList& extra)
{
    std::copy(extra.indices, extra.indices + extra.size, target.indices + target.size);
    target.size += extra.size;
    std::sort(target.indices, target.indices + target.size);
}

// The jobs keep pointers to parameters and output, so both must outlive the fence.
void ScheduleNodeCullJobs(JobGroupHandle& fence, const JobGroupHandle& dependency, const NodeCullParameters& parameters, SceneCullOutput& output)
{
    const int32_t lists = CountNonEmptySceneLists(parameters.sources);
    // Under occlusion the static list is the query's to write, and the query may be running.
    auto clearList = [&output](int32_t i) {
        if (!IsStaticUnderOcclusion(output, i))
            output.lists[i].size = 0;
    };
    if (lists == 0)
    {
        for (int32_t i = 0; i < kNodeSourceCount; ++i)
            clearList(i);
        return;
    }
    const bool inlineJobs = GetJobQueue() == nullptr;
    // The announced number must equal the number of groups added below. Both sides use the same
    // test: a source counts when its count is above zero, and the loop skips the rest.
    if (!inlineJobs)
        fence.BeginCombined(static_cast<uint32_t>(lists));
    for (int32_t i = 0; i < kNodeSourceCount; ++i)
    {
        const NodeSource& source = parameters.sources[i];
        if (source.count <= 0)
        {
            clearList(i);
            continue;
        }
        NodeCullListJob* job = MORIX_NEW(NodeCullListJob, kMemTempJobAlloc);
        job->parameters = &parameters;
        job->output = &output;
        job->sourceIndex = i;
        // The query may still be running: what it decides is read by the jobs themselves.
        if (i == static_cast<int32_t>(NodeSourceKind::Static) && output.occlusionVisibility != nullptr)
        {
            // One range spans the whole source, because whether occlusion holds is not known yet.
            // If it holds, the range returns at once and the combine filters the query's list; if
            // the query failed, this single range tests the nodes.
            job->ranges[0] = JobRange{0, static_cast<uint64_t>(source.count), 1};
            job->rangeCount = 1;
        }
        else
        {
            job->rangeCount = SplitWorkIntoJobRanges(job->ranges, source.count, kNodeCullMinimumPerRange);
        }
        // The dependency is not waited on here: without a job queue the occlusion query has
        // already run inside its own scheduling call.
        if (inlineJobs)
        {
            // Without a job system (tools, tests) the ranges run here, in order.
            for (uint32_t r = 0; r < job->rangeCount; ++r)
                CullSceneNodesJob(job, r);
            CombineSceneCullRanges(job);
            continue;
        }
        // The combine step may delete the record as soon as the group is submitted, so job must
        // not be used after this call.
        fence.AddIterationsToCombinedOrRunHere(&CullSceneNodesJob, job, job->rangeCount, dependency, &CombineSceneCullRanges,
                                               kJobFlagStartAtOnce);
    }
    if (!inlineJobs)
        fence.EndCombined(kJobFlagStartAtOnce);
}
} // namespace morix
