/*
 * Loads, holds and releases an animator controller: its state machine blob, name table, clips and
 * script behaviours. Transfer moves the fields in stream order and validates a blob it reads;
 * AwakeFromLoad then builds the clip bindings, and ClearContents drops it all. Blob and bindings
 * live in m_Allocator, so both pointers die when its blocks are released. A null m_Controller
 * stands for nothing loaded or a rejected blob, and no bindings are built then. Motion changes
 * arrive as messages and are passed on to the controller's users.
 */
#include "Modules/Animation/Assets/AnimatorController.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantValidation.h"
#include "Modules/Animation/Records/AnimationMessages.h"

namespace morix
{
namespace
{
// The stored size is only a hint from the data: the reservation made for it is bounded by the
// object's own stored bytes (a blob takes more room in memory than in the stream, by a factor
// well below this one).
constexpr uint64_t kReservationPerStoredByte = 16;

// The object's size in the stream, from which the reservation limit is derived: type tree readers
// report it directly, for other readers it is the distance between the ends of the cache reader's
// range.
template<class TransferFunction>
uint64_t StoredObjectBytes(TransferFunction& transfer)
{
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        return transfer.GetSize();
    else
    {
        const BlockCacheReader& reader = transfer.GetCacheReader();
        return reader.GetRangeEnd() - reader.GetRangeStart();
    }
}

// Registered for AnimatorController's type record in InitializeClass, which is what the cast
// relies on. Modified and deleted motions are handled alike.
void HandleMotionChanged(Object* controller, int, const MessageData&)
{
    static_cast<AnimatorController*>(controller)->NotifyControllerModified();
}

// Compares ids only, so the stable sort keeps repeated ids in stored order and ResolveHash can
// search with an empty name.
bool KeyLess(const TransferPair<uint32_t, String>& a, const TransferPair<uint32_t, String>& b) { return a.first < b.first; }
} // namespace

// Binary search over ranges that must be ordered by state id, then by layer, as in (5, 1), (5, 2),
// (7, 0). A key that is not there yields a default StateRange.
StateRange FindStateMachineBehaviourRange(const StateMachineBehaviourVectorDescription& description, const StateKey& key)
{
    const auto& ranges = description.m_StateMachineBehaviourRanges;
    const auto less = [](const TransferPair<StateKey, StateRange>& entry, const StateKey& wanted) {
        return entry.first.m_StateID != wanted.m_StateID ? entry.first.m_StateID < wanted.m_StateID
                                                         : entry.first.m_LayerIndex < wanted.m_LayerIndex;
    };
    const auto found = std::lower_bound(ranges.begin(), ranges.end(), key, less);
    // The search gives the first entry not below the key: (6, 0) lands on (7, 0), so both parts
    // are compared before it counts as found.
    if (found == ranges.end() || found->first.m_StateID != key.m_StateID || found->first.m_LayerIndex != key.m_LayerIndex)
        return StateRange{};
    return found->second;
}

MORIX_IMPLEMENT_TYPE_RECORD(AnimatorController);

AnimatorController::AnimatorController(MemoryLabel label)
    : RuntimeAnimatorController(label)
    , m_AnimationClips(kMemDynamicArray)
    , m_Allocator(label)
    , m_TOS(label)
    , m_StateMachineBehaviours(kMemDynamicArray)
{
}

AnimatorController::~AnimatorController()
{
    // The blob and the bindings go with the allocator's blocks, never piece by piece.
    m_StateMachineBehaviours.ReleaseStorage();
    m_TOS.ReleaseStorage();
    m_AnimationClips.ReleaseStorage();
}

template<class TransferFunction>
void AnimatorController::TransferController(TransferFunction& transfer)
{
    transfer.SetUserData(&m_Allocator);
    if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
    {
        // An object of 1000 stored bytes gets a limit of 16000, whatever size the data itself
        // claims.
        const uint64_t limit = StoredObjectBytes(transfer) * kReservationPerStoredByte;
        TransferControllerConstantPair(transfer, m_ControllerSize, m_Controller, m_Allocator, static_cast<size_t>(limit));
        if (m_Controller == nullptr)
            return;
        // Nobody sees a stored blob before it is proved sound.
        if (transfer.GetCacheReader().IsOutOfBounds())
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "AnimatorController '%s': the stored controller is cut short; it is not used",
                                   GetName());
            // Only the pointer is dropped; the blob's memory stays with m_Allocator until its
            // blocks are released.
            m_Controller = nullptr;
        }
        else if (!ValidateControllerConstant(*m_Controller, m_Allocator, GetName(), GetInstanceID()))
            m_Controller = nullptr;
    }
    else if constexpr (kIsBinaryWriteKind<TransferFunction> || kIsTypeTreeBuildKind<TransferFunction>)
        TransferControllerConstantPair(transfer, m_ControllerSize, m_Controller, m_Allocator, SIZE_MAX);
    // The reference remap visits no blob field; the JSON kinds leave the blob out.
}

template<class TransferFunction>
void AnimatorController::TransferNameTable(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        // Read into a temporary table first: the stored order is not relied on, while ResolveHash
        // needs m_TOS sorted and without repeats.
        NameTable stored(kMemTempAlloc);
        transfer.TransferWithTypeString(stored, "m_TOS", "map");
        // Ordered by id; of a repeated id the first stored name stays.
        std::stable_sort(stored.begin(), stored.end(), &KeyLess);
        m_TOS.clear();
        m_TOS.reserve(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
        {
            // Ids stored as 7, 3, 7 sort to 3, 7, 7; the last equals the one before it and is
            // skipped.
            if (i > 0 && stored[i].first == stored[i - 1].first)
                continue;
            TransferPair<uint32_t, String>& entry = m_TOS.emplace_back();
            entry.first = stored[i].first;
            entry.second = stored[i].second;
        }
    }
    else
        transfer.TransferWithTypeString(m_TOS, "m_TOS", "map");
}

// The order of the calls, alignments included, is the stream layout: changing it would misread
// data already stored.
template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kClassVersion);
    RuntimeAnimatorController::Transfer(transfer);
    transfer.Align();
    // TransferController replaces the user data with this object's allocator, so the caller's
    // value is saved here and put back at the end.
    void* const userData = transfer.GetUserData();
    TransferController(transfer);
    TransferNameTable(transfer);
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Align();
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Align();
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kMetaFlagHiddenPart);
    transfer.Align();
    transfer.SetUserData(userData);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AnimatorController);

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    RuntimeAnimatorController::AwakeFromLoad(awakeMode);
    // Existing bindings are kept, so a repeated awake does not build a second table in the
    // allocator.
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    RebuildClipLinks();
    // Built once into the blob allocator, whose blocks it goes with.
    const AnimationClipList& clips = GetClipList();
    // clipIDs[i] is the id of clips[i], so the table is built from the clips in list order.
    dynamic_array<InstanceID> clipIDs(kMemTempAlloc);
    clipIDs.resize_uninitialized(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        clipIDs[i] = clips[i].m_InstanceID;
    m_AnimationSetBindings = CreateGenericBindingTableFromClipReferences(clipIDs, m_Allocator);
}

void AnimatorController::MainThreadCleanup()
{
    ClearContents();
    RuntimeAnimatorController::MainThreadCleanup();
}

// The flag has no effect here, and the result is null after a rejected load or ClearContents.
ControllerConstant* AnimatorController::GetControllerConstant(bool) { return m_Controller; }

const AnimationClipList& AnimatorController::GetClipList()
{
    // Kept from the engine's order of calls: the answer is not needed here.
    (void)GetControllerConstant(true);
    return m_AnimationClips;
}

// Needs m_TOS sorted by id, as TransferNameTable leaves it after reading. An unknown id gives an
// empty string, a known one a copy of its name.
String AnimatorController::ResolveHash(uint32_t id)
{
    const TransferPair<uint32_t, String> wanted{id, String()};
    const auto found = std::lower_bound(m_TOS.begin(), m_TOS.end(), wanted, &KeyLess);
    if (found == m_TOS.end() || found->first != id)
        return String(kMemString);
    return String(found->second.c_str(), found->second.size(), kMemString);
}

// Returns a copy under the list's own label, so callers can change it without touching
// m_AnimationClips.
AnimationClipList AnimatorController::GetAnimationClips()
{
    const AnimationClipList& clips = GetClipList();
    return AnimationClipList(clips, clips.GetLabel());
}

void AnimatorController::NotifyControllerModified() { NotifyUsers(kOnDidModifyAnimatorControllerMessage); }

void AnimatorController::ClearContents()
{
    // Both pointers are cleared ahead of ReleaseAll, so neither is left pointing into released
    // blocks; null bindings also let a later AwakeFromLoad build them anew.
    m_Controller = nullptr;
    m_AnimationSetBindings = nullptr;
    m_TOS.clear();
    m_Allocator.ReleaseAll();
    m_AnimationClips.ReleaseStorage();
    m_StateMachineBehaviours.ReleaseStorage();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.ReleaseStorage();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear();
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&AnimatorController::s_TypeRecord, kOnDidModifyMotionMessage, &HandleMotionChanged, nullptr);
    GetMessageHandlerTable().RegisterHandler(&AnimatorController::s_TypeRecord, kOnDidDeleteMotionMessage, &HandleMotionChanged, nullptr);
    // The blob's states were stored with an older name for their path id.
    RegisterBuiltinFieldRenames("StateConstant");
}

void RegisterClass_AnimatorController()
{
    RegisterClass<AnimatorController>({.className = "AnimatorController",
                                       .module = "Animation",
                                       .classID = 91,
                                       .base = &RuntimeAnimatorController::s_TypeRecord,
                                       .initializeClass = &AnimatorController::InitializeClass});
}
} // namespace morix
