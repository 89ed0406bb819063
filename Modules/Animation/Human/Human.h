#pragma once
// The humanoid description inside an avatar blob: the human skeleton with its reference pose,
// the skeleton node of each of the 25 body bones and of each hand's 15 finger bones, bone
// masses, handles and colliders, and the tuning values (scale, twist and stretch factors, feet
// spacing). Bone order is HumanTraits.h's.
//
// Stored form: "Human" version 2, fields in record order. The fixed arrays are "staticvector"s
// that writers store at their full capacity (25, or 15 for a hand) and readers take at most
// that many of, reading past the rest; a shorter stored one leaves the remaining entries as
// they were. Version-1 data of 24 body bones predates the upper chest: a tolerant read moves
// entries 9..23 up by one and marks the upper chest absent. The three bools close the record,
// padded to 4 in a stream.
//
// A human read from outside goes through HumanValidate before any use. Plain blob data:
// read-only once built, safe to share between jobs.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
// Five fingers of three bones each.
constexpr int32_t kHandBoneCount = 15;

// A fixed array of N values stored as a "staticvector": its capacity as the size, then the
// values. A read takes at most N of the stored values and reads past the others.
template<class TransferFunction, class T, size_t N>
void TransferStaticVector(TransferFunction& transfer, T (&values)[N], const char* name, size_t* storedSize = nullptr)
{
    if constexpr (kIsBlobImageTransfer<TransferFunction>)
        transfer.Transfer(values, name);
    else if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        dynamic_array<T> stored(kMemTempAlloc);
        // What a read leaves when the field is not stored: the current values, at full size.
        stored.assign(values, values + N);
        transfer.TransferWithTypeString(stored, name, "staticvector");
        if constexpr (TransferFunction::IsReading())
        {
            const size_t kept = stored.size() < N ? stored.size() : N;
            for (size_t i = 0; i < kept; ++i)
                values[i] = stored[i];
            if (storedSize != nullptr)
                *storedSize = stored.size();
        }
    }
}

struct Hand
{
    static const char* GetTypeString() { return "Hand"; }

    Hand()
    {
        for (int32_t& index : m_HandBoneIndex)
            index = -1;
    }

    int32_t m_HandBoneIndex[kHandBoneCount];

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStaticVector(transfer, m_HandBoneIndex, "m_HandBoneIndex");
    }
};

struct Handle
{
    static const char* GetTypeString() { return "Handle"; }
    // Its blob image is its memory up to m_ID; the 16-byte alignment pads the rest.
    static constexpr bool kBlobImageIsWords = true;
    static constexpr size_t kBlobImageBytes = 56;

    xform m_X = XformIdentity();
    // The body bone it hangs on.
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }
};

// Stored under the type name "Collider"; the C++ name is the skeleton's own, so that its
// transfer routines never share a symbol with the physics module's Collider (a program linking
// both would otherwise write one class with the other's layout).
struct HumanCollider
{
    static const char* GetTypeString() { return "Collider"; }
    static constexpr bool kBlobImageIsWords = true;

    xform m_X = XformIdentity();
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};
static_assert(offsetof(Handle, m_ID) + 4 == Handle::kBlobImageBytes, "a handle's image is its memory up to m_ID");
static_assert(offsetof(HumanCollider, m_MaxLimitZ) + 4 == sizeof(HumanCollider), "a collider's image is its memory");

struct Human
{
    static const char* GetTypeString() { return "Human"; }
    static constexpr int kVersion = 2;

    // Until a human is set up from a description: identity root, no bones mapped, unit scale.
    Human()
    {
        for (int32_t i = 0; i < kHumanBodyBoneCount; ++i)
        {
            m_HumanBoneIndex[i] = -1;
            m_HumanBoneMass[i] = 0.0f;
            m_ColliderIndex[i] = -1;
        }
    }

    xform m_RootX = XformIdentity();
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<HumanCollider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kHumanBodyBoneCount];
    float m_HumanBoneMass[kHumanBodyBoneCount];
    int32_t m_ColliderIndex[kHumanBodyBoneCount];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.0f;
    float m_ForeArmTwist = 0.0f;
    float m_UpperLegTwist = 0.0f;
    float m_LegTwist = 0.0f;
    float m_ArmStretch = 0.0f;
    float m_LegStretch = 0.0f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
        transfer.Transfer(m_LeftHand, "m_LeftHand");
        transfer.Transfer(m_RightHand, "m_RightHand");
        TransferBlobArray(transfer, m_Handles, m_HandlesCount, "m_Handles", "m_HandlesCount");
        TransferBlobArray(transfer, m_ColliderArray, m_ColliderCount, "m_ColliderArray", "m_ColliderCount");
        // A missing field counts as a full one.
        size_t storedBones = kHumanBodyBoneCount;
        TransferStaticVector(transfer, m_HumanBoneIndex, "m_HumanBoneIndex", &storedBones);
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        {
            if (transfer.IsStoredVersionAtMost(1) && storedBones < kHumanBodyBoneCount)
                InsertUpperChest();
        }
        TransferStaticVector(transfer, m_HumanBoneMass, "m_HumanBoneMass");
        TransferStaticVector(transfer, m_ColliderIndex, "m_ColliderIndex");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(m_LegTwist, "m_LegTwist");
        transfer.Transfer(m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(m_HasRightHand, "m_HasRightHand");
        transfer.Transfer(m_HasTDoF, "m_HasTDoF");
        transfer.Align();
    }

private:
    // Entries 9..23 of data without the upper chest move to 10..24; the upper chest is absent.
    void InsertUpperChest();
};

// True when the human can be handed to every operation: its skeleton passes SkeletonValidate,
// its reference pose covers the skeleton, and every body, finger and collider index is -1 or
// in range. Otherwise logs one error naming the owner and the first fault.
bool HumanValidate(const Human* human, const char* owner);
} // namespace morix
