#pragma once
// The job layout of a camera's node cull. With occlusion culling the occlusion query runs
// first, as one job (two workers or fewer, or a query that must not be split) or as six whose
// visibilities are merged into the camera's own; a failed part turns occlusion off for the
// camera this frame. Then each non-empty node source is cut into ranges of at least 256
// nodes; each range runs the node tests into its part of the source's visible list and the
// source's combine step packs the ranges into one ascending run. Under occlusion the static
// source gets one range that does nothing: the query wrote its list, and the combine filters
// it. Every decision that depends on occlusion is taken when the job runs, after the query.
//
// Threads: scheduled on the main thread; the jobs run on workers, each range writing only its
// own slice; the caller waits on the fence before reading the lists.

#include <cstdint>

#include "Runtime/Rendering/Renderers/NodeSource.h"

namespace morix
{
struct CullResults;
struct JobGroupHandle;
struct NodeCullParameters;

// Starts the occlusion query into the results' occlusion-query fence when the results use
// occlusion and an occlusion runtime is installed.
void ScheduleOcclusionQueryJobs(CullResults& results);
// One iteration group per non-empty node source of the parameters, after dependency; the
// combined fence goes to fence. The lists of output must have room for their sources.
void ScheduleNodeCullJobs(JobGroupHandle& fence, const JobGroupHandle& dependency, const NodeCullParameters& parameters, SceneCullOutput& output);
// How many of the node sources have nodes.
int32_t CountNonEmptySceneLists(const NodeSource* sources);
// Appends extra's indices to target (which must have room) and sorts target ascending.
void MergeSortedIndexList(VisibleIndexList& target, const VisibleIndexList& extra);
// The node test sequence over one range of one source, into its part of the list; returns
// the survivor count. List holds the range's slice (capacity = range length).
int32_t CullNodeRange(const NodeCullParameters& parameters, const SceneCullOutput& output, int32_t sourceIndex, int32_t first, int32_t end,
                      VisibleIndexList& list);
} // namespace morix
