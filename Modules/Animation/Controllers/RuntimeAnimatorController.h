#pragma once
// RuntimeAnimatorController (class 93, abstract): what the animator and the animation playables
// reach any controller through. It keeps two user lists: the objects using the controller (told
// "OnDidModifyAnimatorController" when it changes or goes away) and the objects it uses (its
// motions, which tell it when they change). RebuildClipLinks rebuilds the second from the clip
// list; before destruction the users hear "OnDidModifyAnimatorController", then the clip links
// and the user list are dropped.
//
// Threads: main thread; the constant and the bindings may be read by evaluation jobs once loaded.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"

namespace morix
{
struct ControllerConstant;
class MessageId;
struct GenericBindingTable;
struct StateMachineBehaviourVectorDescription;

// A stored reference to an object of the named class, moved as every object reference is (the
// class itself need not be part of this build).
struct AnimationClipReference
{
    static const char* GetTypeString() { return "PPtr<AnimationClip>"; }
    static constexpr size_t kMinimumStoredBytes = 12;
    static constexpr bool kTriviallyRelocatable = true;

    InstanceID m_InstanceID = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MonoBehaviourReference
{
    static const char* GetTypeString() { return "PPtr<MonoBehaviour>"; }
    static constexpr size_t kMinimumStoredBytes = 12;
    static constexpr bool kTriviallyRelocatable = true;

    InstanceID m_InstanceID = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

using AnimationClipList = dynamic_array<AnimationClipReference>;
using StateMachineBehaviourList = dynamic_array<MonoBehaviourReference>;

class RuntimeAnimatorController : public NamedObject
{
public:
    explicit RuntimeAnimatorController(MemoryLabel label);
    ~RuntimeAnimatorController() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The object model's pre-destroy hook.
    void CleanupBeforeDestroy() override { MainThreadCleanup(); }
    // Tells the users the controller changes, then drops both lists.
    virtual void MainThreadCleanup();

    // The blob root (null when there is none). The argument is the callers' own; it changes
    // nothing here.
    virtual ControllerConstant* GetControllerConstant(bool forBinding) = 0;
    // The generic binding table of the controller's clips, built when it loads; null before.
    virtual GenericBindingTable* GetAnimationSetBindings() = 0;
    virtual const AnimationClipList& GetClipList() = 0;
    // The name behind an id, as a new string; empty when unknown.
    virtual String ResolveHash(uint32_t id) = 0;
    virtual const StateMachineBehaviourList& GetStateMachineBehaviours() = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() = 0;
    virtual bool GetMultiThreadedStateMachine() = 0;
    // Only override controllers have a clip table.
    virtual const void* GetOverrideClips() { return nullptr; }
    // A copy of the clip list under the list's own label.
    virtual AnimationClipList GetAnimationClips() = 0;

    // Links the motions of the clip list into the used list, after dropping the old links; 0 and
    // clips that cannot be found or loaded are skipped.
    void RebuildClipLinks();
    // The message to every user, the last linked first.
    void NotifyUsers(const MessageId& message);
    // Links a user's list (an animator's, a playable's) with the users of the controller.
    void AddObjectUser(ObjectUserList& user) { user.AddUser(m_ObjectUsers); }
    ObjectUserList& GetObjectUsers() { return m_ObjectUsers; }
    ObjectUserList& GetUsedObjects() { return m_UsedObjects; }

private:
    ObjectUserList m_ObjectUsers;
    ObjectUserList m_UsedObjects;
};

void RegisterClass_RuntimeAnimatorController();
} // namespace morix
