/*
 * Answers for a controller whose state machines come from another controller while its clips may
 * be replaced. State-machine queries are forwarded on each call; clip queries combine the other
 * controller's clip list with the entries in m_Clips. Results are kept in two clip caches and a
 * binding table, filled on demand and dropped together by ClearCaches. Changes arrive as messages
 * through the user links set in AwakeFromLoad, SetAnimatorController and Rebuild, and each drops
 * the caches before this object's own users are told. Whoever edits m_Clips must likewise clear
 * the caches, since a filled cache is returned without being checked against the entries.
 */
#include "Modules/Animation/Assets/AnimatorOverrideController.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/Motion.h"
#include "Modules/Animation/Records/AnimationMessages.h"

namespace morix
{
namespace
{
// Receives all three messages registered in InitializeClass, so a changed controller, a modified
// motion and a deleted motion get the same treatment. The cast relies on the handlers being
// registered for this type record alone.
void HandleSourceChangedMessage(Object* controller, int, const MessageData&)
{
    static_cast<AnimatorOverrideController*>(controller)->HandleSourceChanged();
}

// Zero means no clip and is answered without a lookup; a nonzero ID whose object cannot be had
// counts as missing too.
bool Loads(InstanceID id) { return id != 0 && DereferenceInstanceID(id) != nullptr; }

bool IsOverrideController(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(AnimatorOverrideController::GetStaticTypeRecord());
}

// The getter returns a reference, so the fallback without a controller must outlive the call; a
// function-local static does, and every controller can share it because it is const.
const StateMachineBehaviourList& EmptyBehaviours()
{
    static const StateMachineBehaviourList empty(kMemDynamicArray);
    return empty;
}

const StateMachineBehaviourVectorDescription& EmptyBehaviourDescription()
{
    static const StateMachineBehaviourVectorDescription empty;
    return empty;
}
} // namespace

// Both references are stored raw: an override that does not load keeps its ID here, and the
// fallback to the original is decided on reading, in EffectiveClip.
template<class TransferFunction>
void AnimationClipOverride::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_OriginalClip, "m_OriginalClip");
    transfer.Transfer(m_OverrideClip, "m_OverrideClip");
}

MORIX_IMPLEMENT_TYPE_RECORD(AnimatorOverrideController);

AnimatorOverrideController::AnimatorOverrideController(MemoryLabel label)
    : RuntimeAnimatorController(label)
    , m_Clips(kMemDynamicArray)
    , m_Allocator(label)
    , m_UserNode(this)
    , m_OriginalClipsCache(label)
    , m_EffectiveClipsCache(label)
{
}

// The body runs before the members are destroyed, so m_Allocator still exists when the table is
// given back to it. After MainThreadCleanup this finds nothing left to free.
AnimatorOverrideController::~AnimatorOverrideController() { ClearCaches(); }

// Caches, binding table and user links are not stored; AwakeFromLoad sets them up from the two
// members transferred here. The order of the calls is the stored order, so moving one changes the
// layout.
template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    RuntimeAnimatorController::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AnimatorOverrideController);

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    RuntimeAnimatorController::AwakeFromLoad(awakeMode);
    if (RuntimeAnimatorController* controller = LoadController())
        m_UserNode.Link(controller->GetObjectUsers());
    // Users are told before the table is built. One that asks for the table while handling the
    // message gets it built through GetBindingTable, and the null test below then avoids building
    // it twice.
    GetObjectUsers().SendMessage(kOnDidModifyAnimatorControllerMessage);
    if (m_BindingTable == nullptr)
        Rebuild();
}

void AnimatorOverrideController::MainThreadCleanup()
{
    // Leaves the controller's user list first, so no change message from it can reach this object
    // once its caches are gone.
    m_UserNode.Unlink();
    ClearCaches();
    RuntimeAnimatorController::MainThreadCleanup();
}

ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool forBinding)
{
    RuntimeAnimatorController* controller = LoadController();
    return controller != nullptr ? controller->GetControllerConstant(forBinding) : nullptr;
}

String AnimatorOverrideController::ResolveHash(uint32_t id)
{
    RuntimeAnimatorController* controller = LoadController();
    return controller != nullptr ? controller->ResolveHash(id) : String(kMemString);
}

const StateMachineBehaviourList& AnimatorOverrideController::GetStateMachineBehaviours()
{
    RuntimeAnimatorController* controller = LoadController();
    return controller != nullptr ? controller->GetStateMachineBehaviours() : EmptyBehaviours();
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetStateMachineBehaviourVectorDescription()
{
    RuntimeAnimatorController* controller = LoadController();
    return controller != nullptr ? controller->GetStateMachineBehaviourVectorDescription() : EmptyBehaviourDescription();
}

bool AnimatorOverrideController::GetMultiThreadedStateMachine()
{
    RuntimeAnimatorController* controller = LoadController();
    // Without a controller the answer is true, the same default an AnimatorController starts with.
    return controller == nullptr || controller->GetMultiThreadedStateMachine();
}

// For an entry {7, 20} this gives 20 while clip 20 loads and 7 otherwise, also for {7, 0}. The
// original is returned without testing that it loads.
InstanceID AnimatorOverrideController::EffectiveClip(const AnimationClipOverride& entry) const
{
    return Loads(entry.m_OverrideClip.m_InstanceID) ? entry.m_OverrideClip.m_InstanceID : entry.m_OriginalClip.m_InstanceID;
}

// The first entry wins when stored data lists an original twice; StoreOverride and GetClipList
// keep to the same rule, so all three agree. The pointer leads into m_Clips and must not be held
// across a StoreOverride, which may grow the array.
const AnimationClipOverride* AnimatorOverrideController::FindEntry(InstanceID original) const
{
    for (const AnimationClipOverride& entry : m_Clips)
        if (entry.m_OriginalClip.m_InstanceID == original)
            return &entry;
    return nullptr;
}

const AnimationClipList& AnimatorOverrideController::GetClipList()
{
    // An empty cache means not computed yet. A controller with no clips therefore goes through the
    // whole path again on each call, with the same empty result.
    if (!m_EffectiveClipsCache.empty())
        return m_EffectiveClipsCache;
    RuntimeAnimatorController* controller = LoadController();
    if (controller == nullptr)
        return m_EffectiveClipsCache;
    // Each entry's effective clip once, ordered by original for the search; of several entries
    // for one original the first stays (a stable sort, then the first of each run).
    struct Replacement
    {
        InstanceID original;
        InstanceID effective;
    };
    // Example: entries {7, 20}, {3, 0}, {7, 30} with clip 20 loading become (7, 20), (3, 3), (7,
    // 30), then sorted and reduced (3, 3), (7, 20). The clip list 7, 3, 7, 9 then gives 20, 3, 20,
    // 9.
    dynamic_array<Replacement> replacements(kMemTempAlloc);
    replacements.reserve(m_Clips.size());
    for (const AnimationClipOverride& entry : m_Clips)
        replacements.push_back({entry.m_OriginalClip.m_InstanceID, EffectiveClip(entry)});
    const auto byOriginal = [](const Replacement& x, const Replacement& y) { return x.original < y.original; };
    std::stable_sort(replacements.begin(), replacements.end(), byOriginal);
    const auto sameOriginal = [](const Replacement& x, const Replacement& y) { return x.original == y.original; };
    replacements.resize_uninitialized(size_t(std::unique(replacements.begin(), replacements.end(), sameOriginal) - replacements.begin()));

    const AnimationClipList& clips = controller->GetClipList();
    // The result keeps the length, order and duplicates of the controller's list, so an index into
    // one is valid for the other. Every slot is written below, which is why it can start
    // uninitialized.
    m_EffectiveClipsCache.resize_uninitialized(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const InstanceID id = clips[i].m_InstanceID;
        // The 0 is a filler, as the comparison looks at the original alone. lower_bound gives the
        // first original not below id, which may be a different clip or the end, so both are
        // tested before it is used.
        const auto found = std::lower_bound(replacements.begin(), replacements.end(), Replacement{id, 0}, byOriginal);
        m_EffectiveClipsCache[i].m_InstanceID = found != replacements.end() && found->original == id ? found->effective : id;
    }
    return m_EffectiveClipsCache;
}

// Stays null while there is no usable controller, and each call then tries again. Building goes
// through Rebuild, so a mere query can also refresh the clip links or empty m_Clips.
GenericBindingTable* AnimatorOverrideController::GetBindingTable()
{
    if (m_BindingTable == nullptr)
        Rebuild();
    return m_BindingTable;
}

// Ends the life of references handed out by GetClipList and GetOriginalClips and of the table from
// GetBindingTable; callers must fetch them again. The table goes back to the allocator it was
// created from, and the null lets this run repeatedly.
void AnimatorOverrideController::ClearCaches()
{
    m_OriginalClipsCache.ReleaseStorage();
    m_EffectiveClipsCache.ReleaseStorage();
    if (m_BindingTable != nullptr)
    {
        DestroyGenericBindingTable(m_BindingTable, m_Allocator);
        m_BindingTable = nullptr;
    }
}

void AnimatorOverrideController::Rebuild()
{
    // Must come first: the getters used below return a filled cache as it stands, so the new table
    // would otherwise be built from old clips.
    ClearCaches();
    RuntimeAnimatorController* controller = LoadController();
    // A controller that has no constant counts as none. The override entries are then released as
    // well, so a controller that becomes usable later starts with no clip replaced.
    if (controller == nullptr || controller->GetControllerConstant(true) == nullptr)
    {
        m_Clips.ReleaseStorage();
        return;
    }
    RefreshOverrideClipLinks();
    const AnimationClipList& clips = GetClipList();
    // One ID per slot of the effective list, duplicates included, so the table is created from the
    // clips in the controller's own order.
    dynamic_array<InstanceID> clipIDs(kMemTempAlloc);
    clipIDs.resize_uninitialized(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        clipIDs[i] = clips[i].m_InstanceID;
    m_BindingTable = CreateGenericBindingTableFromClipReferences(clipIDs, m_Allocator);
}

void AnimatorOverrideController::RefreshOverrideClipLinks()
{
    // The originals are heard through the controller; the overrides, one per original, here.
    ObjectUserList& used = GetUsedObjects();
    // Old links go first; otherwise clips no longer used as overrides would go on reporting their
    // changes here, and repeated rebuilds would add links again.
    used.Clear();
    for (const InstanceID clip : GetOverrideClipList())
    {
        Object* object = clip != 0 ? DereferenceInstanceID(clip) : nullptr;
        // Guards the cast below: an ID may be 0, fail to load or name an object that is no Motion,
        // and such an override simply gets no link.
        if (object != nullptr && object->IsDerivedFrom(Motion::GetStaticTypeRecord()))
            static_cast<Motion*>(object)->AddObjectUser(used);
    }
}

void AnimatorOverrideController::HandleSourceChanged()
{
    // Cleared before the message so that a user asking for clips or the table in its handler gets
    // fresh ones. Nothing is rebuilt here; the next GetBindingTable does that, so several changes
    // in a row cost one rebuild.
    ClearCaches();
    GetObjectUsers().SendMessage(kOnDidModifyAnimatorControllerMessage);
}

void AnimatorOverrideController::SetAnimatorController(InstanceID controllerID)
{
    // The nesting test comes before anything is changed, so a refused call leaves the current
    // controller, links and caches intact. Passing 0 is allowed and detaches the controller.
    Object* given = controllerID != 0 ? DereferenceInstanceID(controllerID) : nullptr;
    if (IsOverrideController(given))
    {
        MORIX_LOG_ERROR("Cannot nest AnimatorOverrideController '%s' with '%s'.", given->GetName(), GetName());
        return;
    }
    if (controllerID == m_Controller.GetInstanceID())
        return;
    // Leaves the old controller's user list before the reference changes, so its later changes are
    // no longer heard. If the new ID does not load, it is stored all the same and the node stays
    // unlinked.
    m_UserNode.Unlink();
    m_Controller.SetInstanceID(controllerID);
    if (RuntimeAnimatorController* controller = LoadController())
        m_UserNode.Link(controller->GetObjectUsers());
    ClearCaches();
    GetObjectUsers().SendMessage(kOnDidModifyAnimatorControllerMessage);
    CheckConsistency();
}

// With A over B over plain controller C the walk returns C. With A over B over A it visits A and
// B, meets A again and returns null.
RuntimeAnimatorController* AnimatorOverrideController::GetBaseAnimatorController(RuntimeAnimatorController* controller)
{
    // Stored data can make a chain loop: each override controller is visited once at most.
    dynamic_array<const Object*> visited(kMemTempAlloc);
    while (controller != nullptr && IsOverrideController(controller))
    {
        if (std::find(visited.begin(), visited.end(), controller) != visited.end())
            return nullptr;
        visited.push_back(controller);
        controller = static_cast<AnimatorOverrideController*>(controller)->LoadController();
    }
    return controller;
}

InstanceID AnimatorOverrideController::GetOverrideClip(InstanceID original) const
{
    const AnimationClipOverride* entry = FindEntry(original);
    return entry != nullptr ? entry->m_OverrideClip.m_InstanceID : 0;
}

// Looks in the overridden controller's own list, not the effective one, so a clip that appears
// only as a replacement is no original. A listed clip that does not load is refused too.
bool AnimatorOverrideController::IsOriginalClip(InstanceID clip)
{
    RuntimeAnimatorController* controller = LoadController();
    if (controller == nullptr || !Loads(clip))
        return false;
    for (const AnimationClipReference& listed : controller->GetClipList())
        if (listed.m_InstanceID == clip)
            return true;
    return false;
}

// Gives 0 for a clip the controller does not list, and the original itself when it has no entry,
// whatever returnEffective says. With an entry {7, 0} the raw answer is 0 and the effective one 7.
InstanceID AnimatorOverrideController::GetClip(InstanceID original, bool returnEffective)
{
    if (!IsOriginalClip(original))
        return 0;
    const AnimationClipOverride* entry = FindEntry(original);
    if (entry == nullptr)
        return original;
    return returnEffective ? EffectiveClip(*entry) : entry->m_OverrideClip.m_InstanceID;
}

// Updates the first entry for the original, the one the readers use, or appends one. Storing 0
// keeps the entry and marks it as not overridden. The caches are left to the caller.
void AnimatorOverrideController::StoreOverride(InstanceID original, InstanceID override)
{
    for (AnimationClipOverride& entry : m_Clips)
        if (entry.m_OriginalClip.m_InstanceID == original)
        {
            entry.m_OverrideClip.m_InstanceID = override;
            return;
        }
    AnimationClipOverride& added = m_Clips.emplace_back();
    added.m_OriginalClip.m_InstanceID = original;
    added.m_OverrideClip.m_InstanceID = override;
}

void AnimatorOverrideController::SetClip(InstanceID original, InstanceID override, bool notify)
{
    if (!IsOriginalClip(original))
        return;
    StoreOverride(original, override);
    // Without notify the caches stay as they were until SendNotification.
    if (notify)
        ClearCaches();
    GetObjectUsers().SendMessage(kOnDidModifyOverrideClipMessage);
    CheckConsistency();
}

// Names need not be unique: the first match in the controller's list order wins, by exact,
// case-sensitive comparison. Clips that do not load are passed over.
InstanceID AnimatorOverrideController::GetOriginalClipByName(const char* name)
{
    RuntimeAnimatorController* controller = LoadController();
    if (controller == nullptr || name == nullptr || name[0] == '\0')
        return 0;
    for (const AnimationClipReference& listed : controller->GetClipList())
    {
        Object* clip = listed.m_InstanceID != 0 ? DereferenceInstanceID(listed.m_InstanceID) : nullptr;
        if (clip != nullptr && std::strcmp(clip->GetName(), name) == 0)
            return listed.m_InstanceID;
    }
    return 0;
}

InstanceID AnimatorOverrideController::GetClipByName(const char* name, bool returnEffective)
{
    const InstanceID original = GetOriginalClipByName(name);
    // Also covers a name that was not found, since that comes back as 0.
    if (!Loads(original))
        return 0;
    const AnimationClipOverride* entry = FindEntry(original);
    if (entry == nullptr)
        return original;
    return returnEffective ? EffectiveClip(*entry) : entry->m_OverrideClip.m_InstanceID;
}

void AnimatorOverrideController::SetClipByName(const char* name, InstanceID override)
{
    const InstanceID original = GetOriginalClipByName(name);
    if (!Loads(original))
        return;
    StoreOverride(original, override);
    ClearCaches();
    GetObjectUsers().SendMessage(kOnDidModifyOverrideClipMessage);
    CheckConsistency();
}

const dynamic_array<InstanceID>& AnimatorOverrideController::GetOriginalClips()
{
    if (!m_OriginalClipsCache.empty())
        return m_OriginalClipsCache;
    RuntimeAnimatorController* controller = LoadController();
    if (controller == nullptr)
        return m_OriginalClipsCache;
    const AnimationClipList& clips = controller->GetClipList();
    m_OriginalClipsCache.resize_uninitialized(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        m_OriginalClipsCache[i] = clips[i].m_InstanceID;
    // Sorting brings equal IDs together, which unique needs to drop the repeats: 7, 3, 7, 9
    // becomes 3, 7, 9. Indexes here therefore do not match those of GetClipList.
    std::sort(m_OriginalClipsCache.begin(), m_OriginalClipsCache.end());
    m_OriginalClipsCache.resize_uninitialized(
        size_t(std::unique(m_OriginalClipsCache.begin(), m_OriginalClipsCache.end()) - m_OriginalClipsCache.begin()));
    return m_OriginalClipsCache;
}

InstanceID AnimatorOverrideController::GetOriginalClip(int32_t index)
{
    const dynamic_array<InstanceID>& originals = GetOriginalClips();
    if (index < 0 || size_t(index) >= originals.size())
        return 0;
    return originals[size_t(index)];
}

// Slot i belongs to slot i of GetOriginalClips: for originals 3, 7, 9 with only 7 replaced by 20
// the result is 0, 20, 0. The overrides are raw, so an ID that does not load is still listed.
dynamic_array<InstanceID> AnimatorOverrideController::GetOverrideClipList()
{
    const dynamic_array<InstanceID>& originals = GetOriginalClips();
    dynamic_array<InstanceID> overrides(kMemDynamicArray);
    overrides.resize_uninitialized(originals.size());
    for (size_t i = 0; i < originals.size(); ++i)
        overrides[i] = GetOverrideClip(originals[i]);
    return overrides;
}

// Closes a run of SetClip calls made without notify: the caches they left standing are dropped, so
// the next read works from the stored entries.
void AnimatorOverrideController::SendNotification()
{
    ClearCaches();
    GetObjectUsers().SendMessage(kOnDidModifyOverrideClipMessage);
    CheckConsistency();
}

void AnimatorOverrideController::InitializeClass()
{
    MessageHandlerTable& handlers = GetMessageHandlerTable();
    // This message comes by way of m_UserNode in the controller's user list; the two motion
    // messages below come from the override clips linked in RefreshOverrideClipLinks.
    handlers.RegisterHandler(&s_TypeRecord, kOnDidModifyAnimatorControllerMessage, &HandleSourceChangedMessage, nullptr);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidModifyMotionMessage, &HandleSourceChangedMessage, nullptr);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidDeleteMotionMessage, &HandleSourceChangedMessage, nullptr);
}

void RegisterClass_AnimatorOverrideController()
{
    RegisterClass<AnimatorOverrideController>({.className = "AnimatorOverrideController",
                                               .module = "Animation",
                                               .classID = 221,
                                               .base = &RuntimeAnimatorController::s_TypeRecord,
                                               .initializeClass = &AnimatorOverrideController::InitializeClass});
}
} // namespace morix
