#pragma once
// Avatar (class 90): the asset that describes a rig. It owns an AvatarConstant blob (the
// skeleton, its poses, the optional human and the root-motion description, addressed through
// self-relative OffsetPtrs) in an arena of its own, and m_TOS, the table from the CRC-32 of every
// transform path of the rig back to the path. Animators link their user nodes into the avatar's
// user list and hear "OnDidModifyAvatar" whenever the blob is replaced, loaded or destroyed.
//
//   avatar.SetAsset(builtConstant, names);   // copies both, frees the old blob, tells the users
//   const AvatarConstant* constant = avatar.GetAsset();   // null while the avatar is not valid
//
// The arena only grows between replacements: what a read or CheckConsistency allocates stays
// until the next SetAsset or the avatar's destruction, so pointers into the blob held by users
// go stale exactly when they are told.
//
// Stored form: "m_Name", "m_AvatarSize", "m_Avatar" (AvatarConstant), "m_TOS" (a map, ascending
// unsigned keys). A stored avatar is outside input: a read that runs out of data, or whose
// constant fails AvatarConstantValidate, logs one error naming the avatar and its file and leaves
// the avatar not valid. A write of an avatar without constant writes (and keeps) a default one.
//
// The per-bone queries on the human description (AvatarBoneQueries.cpp) take internal bone ids
// (HumanTrait.h) and answer neutral values for anything they cannot find; none logs.
//
// Threads: main thread, or the loading thread while it is read; once loaded the blob is read by
// evaluation jobs without locks (SetHumanParameter and SetMuscleMinMax write it in place from the
// main thread).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
struct AvatarConstant;
struct SkeletonAxes;

// Transform-path keys to paths: ascending unsigned keys, each key once.
using AvatarTOS = dynamic_array<TransferPair<uint32_t, String>>;

// The CRC-32 of the path's bytes; the entry (key, path) is added unless the key is present (an
// existing entry stays, even when its path differs).
// The key of a transform path in the table and in the skeletons' node ids.
uint32_t TransformPathHash(const String& path);
uint32_t AddTransformPathToTOS(AvatarTOS& tos, const String& path);
// A copy of the stored path; an empty String (label "String") for an unknown key.
String GetTransformPathFromTOS(const AvatarTOS& tos, uint32_t key);

// The seven tuning values of a human, in their stored order (SetHumanParameter's index).
enum class HumanParameter : int32_t
{
    kArmTwist = 0,
    kForeArmTwist,
    kUpperLegTwist,
    kLegTwist,
    kArmStretch,
    kLegStretch,
    kFeetSpacing,
    kCount,
};

class Avatar final : public NamedObject
{
public:
    static constexpr size_t kArenaBlockSize = 4096;

    explicit Avatar(MemoryLabel label);
    ~Avatar() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Loading and destruction are changes the users hear of.
    void CleanupBeforeDestroy() override { NotifyUsers(); }
    void AwakeFromLoad(AwakeFromLoadMode) override { NotifyUsers(); }
    // Older human blobs lack the human-to-avatar node map, or hold one of another length: the
    // map is rebuilt by node id into the arena (kept as it was when the arena refuses). Users
    // are not told.
    void CheckConsistency() override;

    // The root record, null when the avatar is not valid.
    const AvatarConstant* GetAsset() const { return m_Avatar; }
    const AvatarTOS& GetTOS() const { return m_TOS; }
    AvatarTOS& GetTOS() { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    const LinearBlobAllocator& GetArena() const { return m_Arena; }

    // Replaces the blob by a contiguous copy of source (its size pass, the blob writer, one
    // 16-aligned arena block; null and not valid when the arena refuses, the size still set) and
    // the path table by a copy of tos unless it is this avatar's own; then tells the users.
    void SetAsset(const AvatarConstant& source, const AvatarTOS& tos);

    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const;
    bool HasRootMotion() const;
    // The human's scale; 1 when the avatar is not human.
    float GetHumanScale() const;
    // The axis length of the feet's nodes; 0 when not human or the node has no axes.
    float GetLeftFootBottomHeight() const;
    float GetRightFootBottomHeight() const;
    // One of the seven tuning values, in place in the blob; nothing for another index or without
    // a human. Users are not told.
    void SetHumanParameter(int32_t index, float value);

    // Sends "OnDidModifyAvatar" to every user, last linked first (users may leave meanwhile).
    void NotifyUsers();
    // Links a user's list (an animator's) with the avatar's users.
    void AddObjectUser(ObjectUserList& user) { user.AddUser(m_Users); }
    ObjectUserList& GetObjectUsers() { return m_Users; }

    // Per-bone queries on the human description (AvatarBoneQueries.cpp), internal bone ids.
    // The human skeleton node playing the bone, or -1; a missing hand gives -1.
    int32_t HumanBoneToSkeletonIndex(int32_t bone) const;
    float GetAxisLength(int32_t bone) const;
    // Normalised; the identity without axes or for a quaternion of squared length <= 1e-30.
    float4 GetPreRotation(int32_t bone) const;
    float4 GetPostRotation(int32_t bone) const;
    // (1, 1, 1) without axes.
    float3 GetLimitSign(int32_t bone) const;
    // The local rotation the muscle-space vector u describes; identity without axes.
    float4 GetZYRoll(int32_t bone, const float3& u) const;
    // The child rotation rebuilt from the y and z muscle values of the bone alone; identity
    // without axes.
    float4 GetZYPostQ(int32_t bone, const float4& parentRotation, const float4& childRotation) const;
    // The limits (degrees) of the one axis the muscle moves, in place in the blob; users are not
    // told.
    void SetMuscleMinMax(int32_t muscle, float minDegrees, float maxDegrees);
    bool HasCollider(int32_t bone) const;

private:
    // The default root record in the arena (a reservation of m_AvatarSize bytes, at most the
    // given bound, first); false when the arena refuses.
    bool CreateDefaultConstant(uint64_t reservationBound);
    // Stored-form helpers (Avatar.cpp).
    template<class TransferFunction>
    void TransferConstant(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferTOS(TransferFunction& transfer);
    // The axes record of a human bone, or null.
    const SkeletonAxes* FindBoneAxes(int32_t bone) const;
    SkeletonAxes* FindBoneAxes(int32_t bone);

    LinearBlobAllocator m_Arena;
    AvatarConstant* m_Avatar = nullptr;
    AvatarTOS m_TOS;
    uint32_t m_AvatarSize = 0;
    ObjectUserList m_Users;
};

void RegisterClass_Avatar();
} // namespace morix
