#pragma once
// Skeletons and skeleton poses as they live in animation blobs. A Skeleton describes a
// transform hierarchy: per node its parent (-1 for a root) and its muscle axes (-1 for none),
// an identifier per node (for avatar skeletons the CRC-32 of the node's path) and the muscle
// axes records. A SkeletonPose holds one xform per node, local or global as its user says; a
// SkeletonMatrixPose the same as affine matrices (run-time only, never stored).
//
// Stored forms: type tree "Skeleton" {"m_Node", "m_ID", "m_AxesArray"} and "SkeletonPose"
// {"m_X"}, the counts being the array sizes ("m_Node" and "m_ID" share m_Count: a read stores
// each size there, the last one winning). A binary stream holds the node count and nodes, the
// count again and the ids, then the axes count and 76-byte axes; a pose its count and 40-byte
// xforms. In a blob image the counts are fields of their own ("m_Count", "m_AxesCount").
//
// Every operation on skeletons trusts their links, so skeleton data read from outside goes
// through SkeletonValidate (and its poses through SkeletonPoseValidate) once, before any use.
// A stream whose node and id arrays differ in size reads as a skeleton with a count and no
// arrays, which the validator refuses.
//
// Records are plain blob data: read-only once built, safe to share between jobs.

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
struct SkeletonNode
{
    static const char* GetTypeString() { return "Node"; }
    // Two ints: the blob image and the stream hold the record as its memory.
    static constexpr bool kBlobImageIsWords = true;
    static constexpr bool kStoredAsWords = true;

    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }
};

// Muscle limits in radians per axis; a new one has its minimum above its maximum.
struct SkeletonLimit
{
    static const char* GetTypeString() { return "Limit"; }
    static constexpr bool kBlobImageIsFloats = true;

    float3 m_Min = float3(1.0f, 1.0f, 1.0f, 1.0f);
    float3 m_Max = float3(-1.0f, -1.0f, -1.0f, -1.0f);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Min, "m_Min");
        transfer.Transfer(m_Max, "m_Max");
    }
};

// How a bone's rotation turns into its three muscle values (see MuscleSpace.h).
enum AxesType : uint32_t
{
    kAxesTwistFirst = 1,
    kAxesSwingFirst = 2,
    kAxesEuler = 3,
};

struct SkeletonAxes
{
    static const char* GetTypeString() { return "Axes"; }
    // Its blob image is its memory up to m_Type; the 16-byte alignment pads the rest.
    static constexpr bool kBlobImageIsWords = true;
    static constexpr size_t kBlobImageBytes = 88;

    float4 m_PreQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float4 m_PostQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float3 m_Sgn = float3(1.0f, 1.0f, 1.0f, 1.0f);
    SkeletonLimit m_Limit;
    float m_Length = 1.0f;
    // An AxesType code; stored data may hold any number.
    uint32_t m_Type = kAxesEuler;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }
};
static_assert(sizeof(SkeletonNode) == 8 && offsetof(SkeletonNode, m_AxesId) == 4, "a node's image is its memory");
static_assert(sizeof(SkeletonLimit) == 32 && offsetof(SkeletonLimit, m_Max) == 16, "a limit's image is its memory");
static_assert(offsetof(SkeletonAxes, m_Limit) == 48 && offsetof(SkeletonAxes, m_Type) + 4 == SkeletonAxes::kBlobImageBytes,
              "the axes' image is their memory up to m_Type");

struct Skeleton
{
    static const char* GetTypeString() { return "Skeleton"; }

    uint32_t m_Count = 0;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<SkeletonAxes> m_AxesArray;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (kIsBlobImageTransfer<TransferFunction>)
        {
            transfer.Transfer(m_Count, "m_Count");
            transfer.TransferBlobArray(m_Node, m_Count, "m_Node");
            transfer.TransferBlobArray(m_ID, m_Count, "m_ID");
            transfer.Transfer(m_AxesCount, "m_AxesCount");
            transfer.TransferBlobArray(m_AxesArray, m_AxesCount, "m_AxesArray");
        }
        else
        {
            BlobArrayField<SkeletonNode> nodes{m_Node, m_Count};
            transfer.Transfer(nodes, "m_Node");
            const uint32_t nodeCount = m_Node.IsNull() ? 0 : m_Count;
            BlobArrayField<uint32_t> ids{m_ID, m_Count};
            transfer.Transfer(ids, "m_ID");
            if constexpr (kIsBlobStreamRead<TransferFunction>)
                MarkUnequalArrays(nodeCount);
            TransferBlobArray(transfer, m_AxesArray, m_AxesCount, "m_AxesArray", "m_AxesCount");
        }
    }

private:
    // Nodes and ids of different sizes cannot both be indexed by one count: the record keeps a
    // count without arrays, which no validated skeleton has.
    void MarkUnequalArrays(uint32_t nodeCount);
};

struct SkeletonPose
{
    static const char* GetTypeString() { return "SkeletonPose"; }

    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_X, m_Count, "m_X", "m_Count");
    }
};

// A layer's weight per transform path (hash of the path), for masking skeleton poses.
struct SkeletonMaskElement
{
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    // Bounds a stored element count by the bytes left.
    static constexpr size_t kMinimumStoredBytes = 8;
    // An int and a float: the stream and the blob image hold the record as its memory.
    static constexpr bool kStoredAsWords = true;
    static constexpr bool kBlobImageIsWords = true;

    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

struct SkeletonMask
{
    static const char* GetTypeString() { return "SkeletonMask"; }

    BlobArray<SkeletonMaskElement> m_Data;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Data, "m_Data");
    }
};

struct SkeletonMatrixPose
{
    uint32_t m_Count = 0;
    OffsetPtr<float4x4> m_X;
};

// True when the skeleton can be handed to every operation: counts with their arrays, each
// parent -1 or below its node, each axes id -1 or below the axes count. Otherwise logs one
// error naming the owner and the first fault and returns false. A null skeleton is refused.
bool SkeletonValidate(const Skeleton* skeleton, const char* owner);
// True when the pose has its xforms and at least as many as the skeleton has nodes; otherwise
// logs one error as above.
bool SkeletonPoseValidate(const SkeletonPose* pose, const Skeleton& skeleton, const char* owner);
} // namespace morix
