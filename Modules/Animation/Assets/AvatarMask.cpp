/*
 * Holds an animation layer's body-part switches and weighted transform paths, and turns them into
 * the two forms used for evaluation: a bit mask over the human pose and a skeleton mask keyed by
 * path hash. The index setters check their index, return early when the value is already stored,
 * and otherwise write it and message the users in m_UserList. Adding and removing transforms edit
 * the whole list first and message once at the end. The two mask getters build a fresh result from
 * the current switches or elements on each call, so a user has to ask again after a message.
 */
#include "Modules/Animation/Assets/AvatarMask.h"

#include <cmath>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Records/AnimationMessages.h"

namespace morix
{
namespace
{
constexpr int32_t kBodyPartCount = static_cast<int32_t>(AvatarMaskBodyPart::kCount);

// The pose-mask bits of each body part, as inclusive ranges (an empty second range is {-1, -2}).
struct BodyPartBits
{
    int32_t firstBegin, firstEnd, secondBegin, secondEnd;
};
// Rows follow the order of AvatarMaskBodyPart, because GetHumanPoseMask indexes this table by part
// number. Together the ranges cover bits 0 to 82, each exactly once, so no two parts share a bit.
constexpr BodyPartBits kBodyPartBits[kBodyPartCount] = {
    {0, 0, -1, -2},   // root
    {1, 9, 62, 64},   // body
    {10, 21, 65, 66}, // head
    {22, 29, 67, 70}, // left leg
    {30, 37, 71, 74}, // right leg
    {38, 46, 75, 78}, // left arm
    {47, 55, 79, 82}, // right arm
    {60, 60, -1, -2}, // left fingers
    {61, 61, -1, -2}, // right fingers
    {56, 56, -1, -2}, // left foot goal
    {57, 57, -1, -2}, // right foot goal
    {58, 58, -1, -2}, // left hand goal
    {59, 59, -1, -2}, // right hand goal
};

// Both ends are included, and the empty range {-1, -2} never enters the loop. A range may cross
// words: 62 to 64 sets bits 30 and 31 of word1 and bit 0 of word2.
void SetBits(HumanPoseMask& mask, int32_t begin, int32_t end)
{
    for (int32_t bit = begin; bit <= end; ++bit)
    {
        uint32_t& word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
        word |= 1u << (bit % 32);
    }
}

// NaN never counts as the same, so setting NaN over a stored NaN is still written and still
// notifies.
bool SameWeight(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

// Hashes up to the first NUL within the path's size, so an embedded NUL and the text behind it
// don't affect the hash.
uint32_t PathHash(const String& path) { return ComputeCrc32(path.c_str(), strnlen(path.c_str(), path.size())); }
} // namespace

template<class TransferFunction>
void TransformMaskElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Weight, "m_Weight");
}

MORIX_IMPLEMENT_TYPE_RECORD(AvatarMask);

AvatarMask::AvatarMask(MemoryLabel label) : NamedObject(label), m_Elements(label), m_Mask(label), m_UserList(this, kMemDynamicArray)
{
    // A new mask starts with every body part on and no transform elements.
    m_Mask.resize_initialized(kBodyPartCount, 1u);
}

AvatarMask::~AvatarMask() = default;

template<class TransferFunction>
void AvatarMask::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The order of these fields and the aligns after them are the stored layout; changing either
    // makes existing data unreadable in formats that rely on position.
    transfer.Transfer(m_Mask, "m_Mask");
    transfer.Align();
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AvatarMask);

void AvatarMask::CleanupBeforeDestroy() { m_UserList.Clear(); }

void AvatarMask::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    NotifyUsers();
}

void AvatarMask::Reset()
{
    NamedObject::Reset();
    // Emptied first so that every switch is a new entry and takes the value 1; resizing alone
    // would keep the values of switches already there.
    m_Mask.clear();
    m_Mask.resize_initialized(kBodyPartCount, 1u);
    m_Elements.ReleaseStorage();
}

void AvatarMask::NotifyUsers() { m_UserList.SendMessage(kOnDidModifyMotionMessage); }

bool AvatarMask::IsValidBodyPartIndex(int32_t index) const
{
    // A mask stored with fewer switches has no entry to answer from.
    if (index < 0 || index >= kBodyPartCount || static_cast<size_t>(index) >= m_Mask.size())
    {
        MORIX_LOG_ERROR("Invalid BodyPart Index");
        return false;
    }
    return true;
}

bool AvatarMask::IsValidTransformIndex(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Elements.size())
    {
        MORIX_LOG_ERROR("Invalid Transform Index");
        return false;
    }
    return true;
}

bool AvatarMask::GetHumanoidBodyPartActive(int32_t index) const
{
    // Tested before IsValidBodyPartIndex, which would log an error for such a part. With 9 stored
    // switches, part 10 is silently off, while part 13 is outside the enum and gets logged.
    if (index >= 0 && index < kBodyPartCount && static_cast<size_t>(index) >= m_Mask.size())
        return false; // stored short: off, as the pose mask reads it
    return IsValidBodyPartIndex(index) && m_Mask[size_t(index)] != 0;
}

void AvatarMask::SetHumanoidBodyPartActive(int32_t index, bool active)
{
    if (!IsValidBodyPartIndex(index))
        return;
    // Switches are written as 1 or 0 only. Loaded data may hold another nonzero value, say 5: it
    // reads as on, yet turning the part on still replaces it with 1 and notifies.
    const uint32_t value = active ? 1u : 0u;
    if (m_Mask[size_t(index)] == value)
        return;
    m_Mask[size_t(index)] = value;
    NotifyUsers();
}

bool AvatarMask::HasFeetIK() const
{
    const size_t left = size_t(AvatarMaskBodyPart::kLeftFootIK), right = size_t(AvatarMaskBodyPart::kRightFootIK);
    // The right foot has the higher index (10 against 9), so this one size test covers both reads.
    // Both goals must be on.
    return right < m_Mask.size() && m_Mask[left] != 0 && m_Mask[right] != 0;
}

void AvatarMask::SetTransformCount(int32_t count)
{
    // Clamped before the cast, since a negative count would otherwise become a huge unsigned size.
    const size_t wanted = count < 0 ? 0 : size_t(count);
    if (wanted == m_Elements.size())
        return;
    m_Elements.resize(wanted);
    NotifyUsers();
}

String AvatarMask::GetTransformPath(int32_t index) const
{
    // A bad index gives an empty path, which a stored element may also hold, so the result alone
    // doesn't tell the two apart.
    if (!IsValidTransformIndex(index))
        return String(kMemString);
    return m_Elements[size_t(index)].m_Path;
}

void AvatarMask::SetTransformPath(int32_t index, const String& path)
{
    if (!IsValidTransformIndex(index))
        return;
    String& stored = m_Elements[size_t(index)].m_Path;
    // Compares size and then all bytes, so paths that differ only behind an embedded NUL count as
    // different.
    if (stored.size() == path.size() && std::memcmp(stored.c_str(), path.c_str(), path.size()) == 0)
        return;
    stored = path;
    NotifyUsers();
}

float AvatarMask::GetTransformWeight(int32_t index) const
{
    if (!IsValidTransformIndex(index))
        return 0.0f;
    return m_Elements[size_t(index)].m_Weight;
}

void AvatarMask::SetTransformWeight(int32_t index, float weight)
{
    if (!IsValidTransformIndex(index))
        return;
    float& stored = m_Elements[size_t(index)].m_Weight;
    if (SameWeight(stored, weight))
        return;
    stored = weight;
    NotifyUsers();
}

// Adds one element and then, if recursive, the children, so a parent stands before its subtree. An
// empty parentPath means the path is worked out from the root; deeper calls extend the parent's
// path by one name instead. Existing elements aren't searched, so adding a transform twice stores
// its path twice.
void AvatarMask::AppendTransform(Transform& transform, const String& parentPath, bool recursive)
{
    String path(kMemString);
    if (parentPath.empty())
        path = CalculateTransformPath(&transform, transform.GetRoot());
    else
    {
        path = parentPath;
        AppendPathComponent(path, transform.GetName());
    }
    TransformMaskElement& element = m_Elements.emplace_back();
    // The recursion below passes the local path, not element.m_Path: the nested emplace_back calls
    // may move the array and leave this reference dangling.
    element.m_Path = path;
    element.m_Weight = 1.0f;
    if (!recursive)
        return;
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
        AppendTransform(*transform.GetChild(i), path, true);
}

void AvatarMask::AddTransformPath(Transform& transform, bool recursive)
{
    AppendTransform(transform, String(kMemString), recursive);
    // Sent here and not in AppendTransform, so a whole subtree costs the users one message.
    NotifyUsers();
}

void AvatarMask::RemoveTransformPath(Transform& transform, bool recursive)
{
    const String path = CalculateTransformPath(&transform, transform.GetRoot());
    const auto matches = [&](const String& candidate) {
        // The size test keeps memcmp from reading past a shorter candidate. An empty path is a
        // prefix of everything, so a recursive removal with it drops every element.
        if (recursive)
            return candidate.size() >= path.size() && std::memcmp(candidate.c_str(), path.c_str(), path.size()) == 0;
        return candidate.size() == path.size() && std::memcmp(candidate.c_str(), path.c_str(), path.size()) == 0;
    };
    // Compacts in place and keeps the order. With five elements of which 1 and 3 match, element 2
    // moves to slot 1, element 4 to slot 2, and kept ends at 3.
    size_t kept = 0;
    for (size_t i = 0; i < m_Elements.size(); ++i)
    {
        if (matches(m_Elements[i].m_Path))
            continue;
        if (kept != i)
        {
            m_Elements[kept].m_Path = m_Elements[i].m_Path;
            m_Elements[kept].m_Weight = m_Elements[i].m_Weight;
        }
        ++kept;
    }
    m_Elements.resize(kept);
    // Sent even when nothing matched, unlike the setters, which stay silent without a change.
    NotifyUsers();
}

HumanPoseMask AvatarMask::GetHumanPoseMask() const
{
    HumanPoseMask mask;
    // Stops at the shorter of the table and the stored switches: surplus switches have no row to
    // read, and missing ones add no bits.
    for (int32_t part = 0; part < kBodyPartCount && size_t(part) < m_Mask.size(); ++part)
    {
        if (m_Mask[size_t(part)] == 0)
            continue;
        SetBits(mask, kBodyPartBits[part].firstBegin, kBodyPartBits[part].firstEnd);
        SetBits(mask, kBodyPartBits[part].secondBegin, kBodyPartBits[part].secondEnd);
    }
    return mask;
}

SkeletonMask* AvatarMask::GetSkeletonMask(BlobAllocator& allocator) const
{
    if (m_Elements.empty())
        return nullptr;
    dynamic_array<SkeletonMaskElement> pairs(kMemTempAlloc);
    // The entries start without values, so the loop has to write both hash and weight for each one
    // before the array is handed on.
    pairs.resize_uninitialized(m_Elements.size());
    for (size_t i = 0; i < m_Elements.size(); ++i)
    {
        pairs[i].m_PathHash = PathHash(m_Elements[i].m_Path);
        pairs[i].m_Weight = m_Elements[i].m_Weight;
    }
    return SkeletonMaskAlloc(uint32_t(pairs.size()), pairs.data(), allocator);
}

void AvatarMask::InitializeClass()
{
    // Older data stored the elements and their fields under other names.
    RegisterBuiltinFieldRenames("AvatarMask");
    // The elements are a serialized type of their own, so their renames are registered under that
    // type's name and not the mask's.
    RegisterBuiltinFieldRenames("TransformMaskElement");
}

void RegisterClass_AvatarMask()
{
    RegisterClass<AvatarMask>({.className = "AvatarMask",
                               .module = "Animation",
                               .classID = 319,
                               .base = &NamedObject::s_TypeRecord,
                               .initializeClass = &AvatarMask::InitializeClass});
}
} // namespace morix
