#pragma once
// Muscle clip constants made at run time around a freshly built Clip, with neutral defaults
// (the rest delta pose, identity xforms, a range of 0 to 1 second, every channel unbound, one
// zeroed start and stop pair per clip curve, no reference pose, start at origin and keep the
// original height), freed again with their arrays; and the measure of a clip's average root
// velocity and turning speed, which the state machines and blend trees read.
//
// Threads: main thread (or the thread that builds the clip); the constant must not be in use.

#include <cstdint>

#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"

namespace morix
{
class BlobAllocator;

// Null when the record (or its start and stop pairs) cannot be had; then nothing is kept.
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, BlobAllocator& allocator);
// Frees the reference pose, the start and stop pairs and the record, never the clip; null is
// ignored.
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, BlobAllocator& allocator);
// Samples the clip at n + 1 evenly spaced times over its range and writes m_AverageSpeed and
// m_AverageAngularSpeed (root-curve clips as root motion sees them: the vertical turn with the
// orientation offset, baked parts zeroed; mirrored when the clip is). n <= 0, a clip of no
// length or no clip gives averages of 0.
void ComputeClipAverageSpeed(ClipMuscleConstant& constant, int32_t intervals);
} // namespace morix
