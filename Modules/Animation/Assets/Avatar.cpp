#include "Modules/Animation/Assets/Avatar.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Records/AnimationMessages.h"

namespace morix
{
namespace
{
constexpr uint64_t kAvatarReservationPerStoredByte = 16;

bool TOSKeyLess(const TransferPair<uint32_t, String>& a, const TransferPair<uint32_t, String>& b) { return a.first < b.first; }

const TransferPair<uint32_t, String>* FindEntry(const AvatarTOS& tos, uint32_t key)
{
    const TransferPair<uint32_t, String> wanted{key, String()};
    const auto found = std::lower_bound(tos.begin(), tos.end(), wanted, &TOSKeyLess);
    return found != tos.end() && found->first == key ? found : nullptr;
}

// The avatar owns every path it holds: a source that only refers to outside characters (the
// builder's table refers to its transform list) is copied, not referred to in turn.
void CopyPath(const String& source, String& target) { target.AssignChars(source.c_str(), source.length()); }

// Ordered by key; of a repeated key the first entry stays.
void CopyOrdered(const TransferPair<uint32_t, String>* first, const TransferPair<uint32_t, String>* last, AvatarTOS& tos)
{
    // A table that is ordered already (every table this file makes) is copied as it is.
    bool ordered = true;
    for (const TransferPair<uint32_t, String>* at = first; ordered && at != last && at + 1 != last; ++at)
        ordered = at->first < at[1].first;
    if (ordered)
    {
        tos.clear();
        tos.reserve(static_cast<size_t>(last - first));
        for (const TransferPair<uint32_t, String>* at = first; at != last; ++at)
        {
            TransferPair<uint32_t, String>& entry = tos.emplace_back();
            entry.first = at->first;
            CopyPath(at->second, entry.second);
        }
        return;
    }
    dynamic_array<TransferPair<uint32_t, String>> sorted(first, last, kMemTempAlloc);
    std::stable_sort(sorted.begin(), sorted.end(), &TOSKeyLess);
    tos.clear();
    tos.reserve(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        if (i > 0 && sorted[i].first == sorted[i - 1].first)
            continue;
        TransferPair<uint32_t, String>& entry = tos.emplace_back();
        entry.first = sorted[i].first;
        CopyPath(sorted[i].second, entry.second);
    }
}

template<class TransferFunction>
uint64_t BytesLeftInStream(TransferFunction& transfer)
{
    const BlockCacheReader& reader = transfer.GetCacheReader();
    const uint64_t position = reader.GetPosition();
    return reader.GetRangeEnd() > position ? reader.GetRangeEnd() - position : 0;
}

template<class TransferFunction>
String StreamFileName(TransferFunction& transfer)
{
    const CacheReaderBase* cache = transfer.GetCacheReader().GetCache();
    return cache != nullptr ? cache->GetPathName() : String(kMemString);
}
} // namespace

uint32_t TransformPathHash(const String& path) { return ComputeCrc32(path.c_str(), path.length()); }

uint32_t AddTransformPathToTOS(AvatarTOS& tos, const String& path)
{
    const uint32_t key = TransformPathHash(path);
    const TransferPair<uint32_t, String> wanted{key, String()};
    const auto at = std::lower_bound(tos.begin(), tos.end(), wanted, &TOSKeyLess);
    if (at != tos.end() && at->first == key)
        return key;
    TransferPair<uint32_t, String> entry;
    entry.first = key;
    entry.second = path;
    tos.insert(at, entry);
    return key;
}

String GetTransformPathFromTOS(const AvatarTOS& tos, uint32_t key)
{
    const TransferPair<uint32_t, String>* entry = FindEntry(tos, key);
    if (entry == nullptr)
        return String(kMemString);
    return String(entry->second.c_str(), entry->second.length(), kMemString);
}

MORIX_IMPLEMENT_TYPE_RECORD(Avatar);

Avatar::Avatar(MemoryLabel label)
    : NamedObject(label)
    , m_Arena(label, kArenaBlockSize)
    , m_TOS(label)
    , m_Users(this, kMemDynamicArray)
{
}

Avatar::~Avatar()
{
    m_Users.Clear();
    m_TOS.ReleaseStorage();
    m_Avatar = nullptr;
    m_Arena.ReleaseAll();
}

bool Avatar::CreateDefaultConstant(uint64_t reservationBound)
{
    const uint64_t reservation = std::min<uint64_t>(m_AvatarSize, reservationBound);
    if (reservation > 0)
        m_Arena.Reserve(static_cast<size_t>(reservation));
    m_Avatar = m_Arena.Construct<AvatarConstant>(16);
    return m_Avatar != nullptr;
}

template<class TransferFunction>
void Avatar::TransferConstant(TransferFunction& transfer)
{
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        // The description is the same whatever the avatar holds.
        AvatarConstant description;
        transfer.Transfer(description, "m_Avatar");
    }
    else if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        if (m_Avatar != nullptr)
            transfer.Transfer(*m_Avatar, "m_Avatar");
    }
    else if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
    {
        // The stored size is the data's word: the reservation made for it is bounded by the bytes
        // the stream still holds (a blob takes more room in memory than in the stream, by a
        // factor well below the bound's).
        if (m_Avatar == nullptr && !CreateDefaultConstant(BytesLeftInStream(transfer) * kAvatarReservationPerStoredByte))
        {
            ReportBlobReadWithoutStorage(transfer.GetCacheReader(), sizeof(AvatarConstant), alignof(AvatarConstant), true);
            return;
        }
        transfer.Transfer(*m_Avatar, "m_Avatar");
    }
    else if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        // A size left from a refused read or a failed replacement is no measure of a default
        // constant: one ordinary block holds it.
        if (m_Avatar == nullptr && !CreateDefaultConstant(kArenaBlockSize))
        {
            // Without storage the writer still stores what a default constant reads back as.
            AvatarConstant empty;
            transfer.Transfer(empty, "m_Avatar");
            return;
        }
        transfer.Transfer(*m_Avatar, "m_Avatar");
    }
    // The JSON kinds leave the blob out.
}

template<class TransferFunction>
void Avatar::TransferTOS(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        AvatarTOS stored(kMemTempAlloc);
        transfer.TransferWithTypeString(stored, "m_TOS", "map");
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        {
            // A table that is not stored leaves the avatar's as it was.
            if (!transfer.DidReadLastField())
                return;
        }
        CopyOrdered(stored.begin(), stored.end(), m_TOS);
    }
    else
        transfer.TransferWithTypeString(m_TOS, "m_TOS", "map");
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    void* const userData = transfer.GetUserData();
    // Every array the constant's readers create comes from the avatar's own arena.
    transfer.SetUserData(&m_Arena);
    TransferConstant(transfer);
    TransferTOS(transfer);
    transfer.SetUserData(userData);
    if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
    {
        if (m_Avatar == nullptr)
            return;
        // Nobody sees a stored blob before it is proved sound.
        const String file = StreamFileName(transfer);
        if (transfer.GetCacheReader().IsOutOfBounds())
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Avatar '%s': the stored avatar in '%s' is cut short; it is not used", GetName(),
                                   file.c_str());
            m_Avatar = nullptr;
            return;
        }
        const String owner = FormatString("Avatar '%s' in '%s'", GetName(), file.c_str());
        if (!AvatarConstantValidate(m_Avatar, owner.c_str(), AvatarHumanMapCheck::kHumanMapRepairedLater))
            m_Avatar = nullptr;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Avatar);

void Avatar::SetAsset(const AvatarConstant& source, const AvatarTOS& tos)
{
    m_Avatar = nullptr;
    m_Arena.ReleaseAll();

    // Every internal reference is self-relative: the copy needs no fix-up. A replacement is
    // mostly of a constant like the one before, whose length the buffer reserves at once.
    size_t size = 0;
    m_Avatar = CopyBlobImage(source, m_Arena, size, 16, m_AvatarSize);
    m_AvatarSize = static_cast<uint32_t>(size);
    if (&tos != &m_TOS)
        CopyOrdered(tos.begin(), tos.end(), m_TOS);
    NotifyUsers();
}

void Avatar::CheckConsistency()
{
    if (!IsHuman())
        return;
    const Skeleton& human = *m_Avatar->m_Human->m_Skeleton;
    const uint32_t count = human.m_Count;
    if (count == m_Avatar->m_HumanSkeletonIndexCount || human.m_ID.IsNull())
        return;
    int32_t* indices = static_cast<int32_t*>(m_Arena.Allocate(sizeof(int32_t) * size_t(count), alignof(int32_t)));
    if (indices == nullptr)
    {
        // The old map stays whole rather than a count without its entries.
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Avatar '%s': no memory to rebuild the human node map of %u nodes", GetName(), count);
        return;
    }
    std::memset(indices, 0, sizeof(int32_t) * size_t(count));
    m_Avatar->m_HumanSkeletonIndexCount = count;
    m_Avatar->m_HumanSkeletonIndexArray.Set(indices);

    const Skeleton* avatar = m_Avatar->m_AvatarSkeleton.Get();
    const uint32_t avatarCount = avatar != nullptr && !avatar->m_ID.IsNull() ? avatar->m_Count : 0;
    const uint32_t* avatarIDs = avatarCount > 0 ? avatar->m_ID.Get() : nullptr;
    const uint32_t* humanIDs = human.m_ID.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t found = -1;
        for (uint32_t j = 0; j < avatarCount; ++j)
            if (avatarIDs[j] == humanIDs[i])
            {
                found = static_cast<int32_t>(j);
                break;
            }
        indices[i] = found;
    }
}

bool Avatar::IsHuman() const { return m_Avatar != nullptr && AvatarConstantIsHumanoid(*m_Avatar); }

bool Avatar::HasRootMotion() const { return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1; }

float Avatar::GetHumanScale() const { return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f; }

float Avatar::GetLeftFootBottomHeight() const { return IsHuman() ? GetAxisLength(kLeftFoot) : 0.0f; }

float Avatar::GetRightFootBottomHeight() const { return IsHuman() ? GetAxisLength(kRightFoot) : 0.0f; }

void Avatar::SetHumanParameter(int32_t index, float value)
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull() || index < 0 || index >= static_cast<int32_t>(HumanParameter::kCount))
        return;
    Human& human = *m_Avatar->m_Human;
    float* const parameters[] = {&human.m_ArmTwist,   &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                                 &human.m_ArmStretch, &human.m_LegStretch,   &human.m_FeetSpacing};
    static_assert(sizeof(parameters) / sizeof(parameters[0]) == static_cast<size_t>(HumanParameter::kCount));
    *parameters[index] = value;
}

void Avatar::NotifyUsers() { m_Users.SendMessage(kOnDidModifyAvatarMessage); }

void RegisterClass_Avatar()
{
    RegisterClass<Avatar>({.className = "Avatar", .module = "Animation", .classID = 90, .base = &NamedObject::s_TypeRecord,
                           .initializeClass = [] {}, .cleanupClass = [] {}});
}
} // namespace morix
