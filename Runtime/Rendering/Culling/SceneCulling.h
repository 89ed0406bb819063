#pragma once
// The centre of a camera's cull. The caller fills the results' culling parameters and node
// sources, prepares the static output, starts the occlusion query, brings renderer bounds up
// to date, allocates the output lists and runs the LOD pass; then CullSceneForCamera, in this
// order: schedules the node-cull jobs after the occlusion query and the gathering after them,
// runs the light stage, waits for the node cull, runs the scene-cull-output-ready callbacks
// (the renderable scene's became-visible pass among them), waits for the gathering, sends
// "OnWillRenderObject", brings renderer bounds up to date again (handlers may have moved
// things) and hands each renderer type's non-empty visible array to that type's after-cull
// callbacks. Light jobs may still run when it returns; their fence is in the results.
//
// Threads: main thread.

namespace morix
{
struct CameraCullData;
struct CullResults;
struct NodeCullParameters;

// parameters are the results' own (results.parameters).
void CullSceneForCamera(const NodeCullParameters& parameters, const CameraCullData& cullData, CullResults& results);
// The light stage of one cull: gathers the registered lights and the directional entries on
// the main thread, then schedules the spot and point light jobs and the final light job into
// the results' light fence. Needs the results' shadow culling record; without one, or
// without lights and extra sources, it only clears the light flags.
void ScheduleLightCulling(const NodeCullParameters& parameters, CullResults& results);
// The final job of the light stage (its data is the stage's LightCullJobData).
void FinishLightCullingJob(void* lightJobData);
} // namespace morix
