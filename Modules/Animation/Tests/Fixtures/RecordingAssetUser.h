/*
 * Counts animation messages per instance, so a test can tell which ones reached a user.
 * RegisterRecordingAssetUser describes the type to the registry and passes along
 * InitializeRecordingAssetUser, which ties four messages to the static Hear functions. From then
 * on a message dispatched to an instance ends in one of these, which raises that instance's
 * counter. Tests read the counters directly or through Total, and clear them with Forget between
 * steps.
 */
#pragma once
// A user of a mask or a controller, as an animator is: its list links into the asset's users
// and it counts each of the animation messages it hears. Registered once, by the avatar mask
// tests' source (RegisterRecordingAssetUser).

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"
#include "Modules/Animation/Records/AnimationMessages.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
class RecordingAssetUser final : public Component
{
public:
    explicit RecordingAssetUser(MemoryLabel label) : Component(label), users(this, kMemDynamicArray) {}
    // Inline, so all sources including this header share one record; its address identifies the
    // type both in the registry and in the handler table.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    ObjectUserList users;
    int modifiedMotion = 0;
    int modifiedController = 0;
    int modifiedOverride = 0;
    // Not part of Total: an Animator forwards it to the users that joined it.
    int deletedMotion = 0;

    int Total() const { return modifiedMotion + modifiedController + modifiedOverride; }
    // Clears deletedMotion too, though Total leaves it out; the links in users stay as they are.
    void Forget() { modifiedMotion = modifiedController = modifiedOverride = deletedMotion = 0; }

    // The cast holds because the handlers are registered for this type's record only, and the
    // class is final.
    static void HearMotion(Object* object, int, const MessageData&) { ++static_cast<RecordingAssetUser*>(object)->modifiedMotion; }
    static void HearController(Object* object, int, const MessageData&) { ++static_cast<RecordingAssetUser*>(object)->modifiedController; }
    static void HearOverride(Object* object, int, const MessageData&) { ++static_cast<RecordingAssetUser*>(object)->modifiedOverride; }
    static void HearDeletedMotion(Object* object, int, const MessageData&) { ++static_cast<RecordingAssetUser*>(object)->deletedMotion; }
};

inline void InitializeRecordingAssetUser()
{
    MessageHandlerTable& handlers = GetMessageHandlerTable();
    handlers.RegisterHandler(&RecordingAssetUser::s_TypeRecord, kOnDidModifyMotionMessage, &RecordingAssetUser::HearMotion, nullptr);
    handlers.RegisterHandler(&RecordingAssetUser::s_TypeRecord, kOnDidModifyAnimatorControllerMessage, &RecordingAssetUser::HearController,
                             nullptr);
    handlers.RegisterHandler(&RecordingAssetUser::s_TypeRecord, kOnDidModifyOverrideClipMessage, &RecordingAssetUser::HearOverride,
                             nullptr);
    handlers.RegisterHandler(&RecordingAssetUser::s_TypeRecord, kOnDidDeleteMotionMessage, &RecordingAssetUser::HearDeletedMotion, nullptr);
}

inline void RegisterRecordingAssetUser()
{
    TypeRegistrationDesc user = MakeClassDesc(&RecordingAssetUser::s_TypeRecord, &Component::s_TypeRecord, "RecordingAssetUser", 772091,
                                              &ProduceObjectOfClass<RecordingAssetUser>, sizeof(RecordingAssetUser), false);
    // Has to be set before RegisterType receives the description, or the registry would not know
    // of the handlers' setup.
    user.initializeClass = &InitializeRecordingAssetUser;
    GetTypeRegistry().RegisterType(user);
}
} // namespace morix::test
