#pragma once
// The check a stored muscle clip passes before anyone samples it: its streamed frames lie inside
// the streamed words and name streamed curves, the dense samples fill its frames, the human
// channels and the bindings name curves the clip has (the bindings all of them, in order), and
// object-reference curves select entries of the mapping; at most 32767 curves. The stored forms
// themselves are the records' Transfer routines: the binding constant's beside this check, the
// muscle clip's in Evaluation/ClipTransfer.cpp.
//
// Threads: whoever reads the clip.

namespace morix
{
struct ClipMuscleConstant;
struct AnimationClipBindingConstant;

// Null when the muscle clip is sound; otherwise what is wrong, for the reader's message.
const char* FindMuscleClipFault(const ClipMuscleConstant& muscleClip, const AnimationClipBindingConstant& bindings);
} // namespace morix
