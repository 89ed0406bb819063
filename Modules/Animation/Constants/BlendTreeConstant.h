#pragma once
// Blend trees of a controller blob. A BlendTreeConstant is a flat array of nodes; a node plays a
// clip (m_ClipID, an index into the controller's clip table) or blends its children, listed in
// m_ChildIndices, by one parameter and per-child thresholds (1D data), by two parameters and
// per-child positions (2D data), or by one parameter per child (direct data). Parameter ids are
// name hashes of the controller's values.
//
// The records live in their owner's blob storage and are filled in place by the transfers (see
// BlobTransfers.h): a binary read or write gives every node its three data records, so the
// stream always holds them; a tolerant read leaves an absent data record null, and the
// controller check afterwards gives such nodes empty records.
//
// Threads: built while the owner is read, read-only afterwards on any thread.

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace morix
{
// The node kinds of m_BlendType.
enum BlendTreeType : uint32_t
{
    kBlendTreeSimple1D = 0,
    kBlendTreeSimpleDirectional2D = 1,
    kBlendTreeFreeformDirectional2D = 2,
    kBlendTreeFreeformCartesian2D = 3,
    kBlendTreeDirect = 4,
};

// "Vector2f" as the 2D arrays hold it: its type-tree nodes are marked as vector components.
struct BlendVector2f : Vector2f
{
    static constexpr TransferMetaFlags kTypeMetaFlags = kMetaFlagVectorField;
    static constexpr size_t kMinimumStoredBytes = 8;
    // x and y: the stream and the blob image hold a point as its memory.
    static constexpr bool kStoredAsFloats = true;
    static constexpr bool kBlobImageIsFloats = true;
    using Vector2f::Vector2f;
};
static_assert(sizeof(BlendVector2f) == 8 && alignof(BlendVector2f) == 4, "points are two floats at 4-byte alignment");

struct Blend1dDataConstant
{
    static const char* GetTypeString() { return "Blend1dDataConstant"; }

    BlobArray<float> m_ChildThresholdArray;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

struct MotionNeighborList
{
    static const char* GetTypeString() { return "MotionNeighborList"; }
    static constexpr size_t kMinimumStoredBytes = 4;

    BlobArray<uint32_t> m_NeighborArray;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NeighborArray, "m_NeighborArray");
    }
};

struct Blend2dDataConstant
{
    static const char* GetTypeString() { return "Blend2dDataConstant"; }

    BlobArray<BlendVector2f> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    BlobArray<BlendVector2f> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ChildPositionArray, "m_ChildPositionArray");
        transfer.Transfer(m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        transfer.Transfer(m_ChildPairVectorArray, "m_ChildPairVectorArray");
        transfer.Transfer(m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        transfer.Transfer(m_ChildNeighborListArray, "m_ChildNeighborListArray");
    }
};

struct BlendDirectDataConstant
{
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }

    BlobArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
        transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
        transfer.Align();
    }
};

struct BlendTreeNodeConstant
{
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static constexpr int kVersion = 2;
    // A node with no clip, and a node blending by no parameter.
    static constexpr uint32_t kNoClip = 0xFFFFFFFFu;
    static constexpr uint32_t kNoParameter = 0xFFFFFFFFu;

    uint32_t m_BlendType = kBlendTreeSimple1D;
    uint32_t m_BlendEventID = kNoParameter;
    uint32_t m_BlendEventYID = kNoParameter;
    // The count shares the pointer's 8 bytes with the id before it.
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendTreeConstant
{
    static const char* GetTypeString() { return "BlendTreeConstant"; }

    BlobArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NodeArray, "m_NodeArray");
    }
};

// Version 1 kept a 1D node's thresholds in the node itself: reads them into the node's 1D record
// (made when missing). Part of the tolerant read of a node.
void ReadVersion1NodeThresholds(TypeTreeReadTransfer& transfer, BlendTreeNodeConstant& node);

template<class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferBlobArray(transfer, m_ChildIndices, m_ChildCount, "m_ChildIndices", "m_ChildCount");
    transfer.Transfer(m_Blend1dData, "m_Blend1dData");
    transfer.Transfer(m_Blend2dData, "m_Blend2dData");
    transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersion(1))
            ReadVersion1NodeThresholds(transfer, *this);
    }
}
} // namespace morix
