#pragma once
// A user of an avatar, as an animator will be: its list links into the avatar's users and it
// counts the "OnDidModifyAvatar" messages it hears; it may leave the avatar's list while it hears
// one. The class is registered once, by the avatar tests' source (RegisterAvatarTestUser).

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Records/AnimationMessages.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
class AvatarTestUser final : public Component
{
public:
    explicit AvatarTestUser(MemoryLabel label) : Component(label), users(this, kMemDynamicArray) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void Use(Avatar& avatar) { avatar.AddObjectUser(users); }

    ObjectUserList users;
    int heard = 0;
    bool leaveWhenHeard = false;

    static void Hear(Object* object, int, const MessageData&)
    {
        AvatarTestUser* user = static_cast<AvatarTestUser*>(object);
        ++user->heard;
        if (user->leaveWhenHeard)
            user->users.Clear();
    }
};

inline void InitializeAvatarTestUser()
{
    GetMessageHandlerTable().RegisterHandler(&AvatarTestUser::s_TypeRecord, kOnDidModifyAvatarMessage, &AvatarTestUser::Hear, nullptr);
}

inline void RegisterAvatarTestUser()
{
    TypeRegistrationDesc user = MakeClassDesc(&AvatarTestUser::s_TypeRecord, &Component::s_TypeRecord, "AvatarTestUser", 772090,
                                              &ProduceObjectOfClass<AvatarTestUser>, sizeof(AvatarTestUser), false);
    user.initializeClass = &InitializeAvatarTestUser;
    GetTypeRegistry().RegisterType(user);
}
} // namespace morix::test
