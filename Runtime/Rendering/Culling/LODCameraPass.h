#pragma once
// The per-camera LOD pass and the camera's clean-up in the LOD registries.
//
// PrepareCameraLODs runs in a camera's cull preparation after the node sources are filled
// and before the node-cull jobs: it applies pending transform changes to the groups, asks
// every LOD registry the camera draws for its decisions (recomputed at most once per
// millisecond per camera) and points the cull parameters at them. The decisions are copied
// into the cull results, so that scripts adding or removing LOD groups during the cull (from
// "OnBecameVisible" or "OnWillRenderObject") cannot move the arrays the cull reads.
//
// Threads: main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class LODGroupRegistry;
struct CameraCullData;
struct CullResults;

// Sized to the LOD set index pool, null entries for registries this camera does not draw;
// entry 0 is the main registry. Unless mainOnly, the terrain module fills its own entries.
void GatherLODGroupRegistries(const CameraCullData& cullData, dynamic_array<LODGroupRegistry*>& out, bool mainOnly);
// Uses results.parameters.lodParameters and the frame's delta time; fills
// results.lodVisibility and results.parameters.lodVisibility / lodSetCount.
void PrepareCameraLODs(const CameraCullData& cullData, CullResults& results);
// Every registry (terrain ones included) forgets the camera's state.
void RemoveCameraFromLODRegistries(InstanceID cameraInstanceID);
} // namespace morix
