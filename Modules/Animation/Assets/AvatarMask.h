#pragma once
// AvatarMask (class 319): which body parts of a humanoid and which transforms of a hierarchy an
// animation layer may drive. Thirteen body-part switches (0 off, else on) and a list of
// transform paths below the hierarchy's root, each with a weight (1 active, 0 inactive). Every
// change, and every awake after loading, tells the mask's users "OnDidModifyMotion"; Reset and
// the no-change cases tell nobody.
//
// Stored form (no version of its own): "m_Name", "m_Mask" (vector of unsigned int), "m_Elements"
// (vector of TransformMaskElement: "m_Path" string, "m_Weight" float). A read keeps the stored
// number of switches: a mask stored with fewer than thirteen answers the missing parts as off
// and refuses to set them.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"
#include "Modules/Animation/Human/HumanPose.h"

namespace morix
{
class BlobAllocator;
class Transform;
struct SkeletonMask;

enum class AvatarMaskBodyPart : int32_t
{
    kRoot = 0,
    kBody = 1,
    kHead = 2,
    kLeftLeg = 3,
    kRightLeg = 4,
    kLeftArm = 5,
    kRightArm = 6,
    kLeftFingers = 7,
    kRightFingers = 8,
    kLeftFootIK = 9,
    kRightFootIK = 10,
    kLeftHandIK = 11,
    kRightHandIK = 12,
    kCount = 13,
};

struct TransformMaskElement
{
    static const char* GetTypeString() { return "TransformMaskElement"; }
    // A path length and a weight.
    static constexpr size_t kMinimumStoredBytes = 8;

    String m_Path;
    float m_Weight = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class AvatarMask final : public NamedObject
{
public:
    explicit AvatarMask(MemoryLabel label);
    ~AvatarMask() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Reset() override;

    // Index checks: each logs its error ("Invalid BodyPart Index", "Invalid Transform Index")
    // and answers false outside the range. A body part beyond the stored switches is invalid.
    bool IsValidBodyPartIndex(int32_t index) const;
    bool IsValidTransformIndex(int32_t index) const;

    bool GetHumanoidBodyPartActive(int32_t index) const;
    void SetHumanoidBodyPartActive(int32_t index, bool active);
    bool HasFeetIK() const;

    int32_t GetTransformCount() const { return static_cast<int32_t>(m_Elements.size()); }
    // A negative count is 0.
    void SetTransformCount(int32_t count);
    String GetTransformPath(int32_t index) const;
    void SetTransformPath(int32_t index, const String& path);
    float GetTransformWeight(int32_t index) const;
    void SetTransformWeight(int32_t index, float weight);
    // Appends the transform's path (weight 1), and with recursive its subtree depth first.
    void AddTransformPath(Transform& transform, bool recursive);
    // Drops the elements of the transform's path (recursive: every path it prefixes).
    void RemoveTransformPath(Transform& transform, bool recursive);

    HumanPoseMask GetHumanPoseMask() const;
    // One {CRC-32 of the path, weight} per element, through the caller's allocator, which
    // also frees it (SkeletonMaskFree); null without elements.
    SkeletonMask* GetSkeletonMask(BlobAllocator& allocator) const;

    void AddUser(ObjectUserList& user) { user.AddUser(m_UserList); }
    const ObjectUserList& GetUserList() const { return m_UserList; }
    const dynamic_array<uint32_t>& GetBodyParts() const { return m_Mask; }
    const dynamic_array<TransformMaskElement>& GetElements() const { return m_Elements; }

    static void InitializeClass();

private:
    void NotifyUsers();
    void AppendTransform(Transform& transform, const String& parentPath, bool recursive);

    dynamic_array<TransformMaskElement> m_Elements;
    dynamic_array<uint32_t> m_Mask;
    ObjectUserList m_UserList;
};

void RegisterClass_AvatarMask();
} // namespace morix
