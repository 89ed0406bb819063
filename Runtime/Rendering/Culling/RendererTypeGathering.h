#pragma once
// After a camera's node cull: the visible renderers that need per-camera callbacks, gathered
// in jobs. A renderer whose game object handles "OnWillRenderObject" goes to the results'
// will-render list; one whose renderer type has after-cull callbacks goes to that type's
// array (a renderer may go to both). Both keep the order of the visible lists: source by
// source, then visible-index order. Each entry keeps the node it came from.
//
// Threads: scheduling, SendWillRenderObject and SetAllLightsVisible on the main thread; the
// gathering runs on job workers after the node-cull fence, and only its combine step writes
// the results' arrays.

namespace morix
{
struct CullResults;
struct NodeCullParameters;

// Schedules the gathering after the results' node-cull fence into the gathering fence.
void ScheduleRendererTypeGathering(CullResults& results);
// Sends "OnWillRenderObject" to each renderer of the will-render list, in order, with the
// renderable scene's iteration count raised (changes the handlers make are queued); entries
// whose node was removed meanwhile are skipped.
void SendWillRenderObject(CullResults& results);
// Fills the light order with 0..n-1 for the cull's visible lights and, when the parameters
// ask for light culling, runs the light stage.
void SetAllLightsVisible(const NodeCullParameters& parameters, CullResults& results);
} // namespace morix
