#pragma once
// The two job bodies that deform one skinning record's vertices. Both wait for the record's
// dependsOn (the pose job), then:
// - no bones and no blend shapes: copy stream 0, and when boneMatrices is set (a cloth-driven
//   renderer stores one matrix there) turn the first three floats of every vertex by its 3x3;
// - blend shapes: apply them to a temporary copy, then skin that copy when there are bones, or
//   copy it out when there are none;
// - bones only: skin the source.
// DeformSkinnedMesh leaves the record's count alone (baking, the cloth hand-over keep it);
// DeformSkinnedMeshJob takes the device's mapped writeTarget as the output and drops one
// reference at the end when releaseAfterJob is set.
//
// Job workers, or the calling thread for baking; one body per record at a time.

namespace morix
{
struct SkinningRecord;

void DeformSkinnedMesh(SkinningRecord& record);
// A JobFunction: userData is the SkinningRecord.
void DeformSkinnedMeshJob(void* record);
} // namespace morix
