#pragma once
// Muscle clips: an animation clip's curves for the animator, in three parts numbered one after
// the other: streamed curves (cubic segments delivered as a key stream in time order), dense
// curves (sampled at a fixed rate) and constant curves (one value each). EvaluateClip samples
// all of them at a time into a ClipOutput, one float per curve, keeping in a ClipMemory the
// current segment of every streamed curve, so that playing forward reads each key once.
//
//   ClipMemory* memory = CreateClipMemory(clip, allocator);
//   ClipOutput* output = CreateClipOutput(clip, allocator);
//   EvaluateClip(clip, time, *memory, *output);
//   ...
//   DestroyClipOutput(output, allocator);
//   DestroyClipMemory(memory, allocator);
//
// The key stream (the words of m_StreamedClip.data) is a run of frames in ascending time, each
// a float time, an int32 key count k and k keys of an int32 curve index and the four
// coefficients c0..c3 of the segment that starts at the frame's time (8 + 20 k bytes). A
// segment's value at t is ((c0 d + c1) d + c2) d + c3 with d = t - its start. The seek never
// reads past the stream, however it ends; a key naming a curve the clip does not have is
// skipped.
//
// Threads: a Clip is shared read-only data; a ClipMemory and ClipOutput belong to one player
// and are used by one job at a time. Evaluation allocates nothing.

#include <cstdint>
#include <limits>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace morix
{
struct ValueArrayConstant;

// The stored forms of the four records are in Evaluation/ClipTransfer.cpp.
struct StreamedClip
{
    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    BlobArray<uint32_t> data;
    uint32_t curveCount = 0;
};

struct DenseClip
{
    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    // Frames per second.
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    // Frame-major: curve c of frame f is element f * m_CurveCount + c.
    BlobArray<float> m_SampleArray;
};

struct ConstantClip
{
    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    BlobArray<float> data;
};

struct Clip
{
    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    // The names of the curves; not read by the sampling.
    OffsetPtr<ValueArrayConstant> m_Binding;
};

// The sampling state of one player. The segment cache holds, per streamed curve, its segment's
// start time and c0..c3, kept as five runs of m_StreamedCurveCount floats (rounded up to a
// multiple of four, 16-byte aligned) so that the curves evaluate four at a time.
struct ClipMemory
{
    float* m_SegmentCache = nullptr;
    int32_t m_StreamedCurveCount = 0;
    // The time of the last seek; minus infinity when fresh.
    float m_CachedTime = -std::numeric_limits<float>::infinity();
    // The byte offset of the next unread frame.
    int32_t m_ReadPosition = 0;
    int32_t m_ConstantCurveCount = 0;
};

struct ClipOutput
{
    float* m_Values = nullptr;
};

// The curves of all three parts.
uint32_t GetClipCurveCount(const Clip& clip);

// An empty clip: every count 0, every pointer null.
Clip* CreateClip(BlobAllocator& allocator);
// Gives back the three parts' arrays that are set, then the record; null is ignored.
void DestroyClip(Clip* clip, BlobAllocator& allocator);

ClipMemory* CreateClipMemory(const Clip& clip, BlobAllocator& allocator);
// For an output of totalCurveCount curves: the constant part is what the count leaves after the
// streamed and dense curves.
ClipMemory* CreateClipMemory(const Clip& clip, int32_t totalCurveCount, BlobAllocator& allocator);
// A fresh memory of the same sizes: the stream is read again from its start.
ClipMemory* CloneClipMemory(const ClipMemory& memory, BlobAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, BlobAllocator& allocator);

// Zeroed values, one per curve of the clip (none for 0).
ClipOutput* CreateClipOutput(const Clip& clip, BlobAllocator& allocator);
ClipOutput* CreateClipOutput(uint32_t curveCount, BlobAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, BlobAllocator& allocator);

// Every curve at the time: the streamed, then the dense, then the memory's constant curves.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// Curve i alone (streamed, dense or constant by its number); 0 for a curve the clip lacks.
float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, int32_t curveIndex);
} // namespace morix
