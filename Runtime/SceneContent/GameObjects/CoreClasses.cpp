#include "Runtime/SceneContent/GameObjects/CoreClasses.h"

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/EditorExtension.h"
#include "Runtime/SceneContent/GameObjects/GameManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace
{
// The module's fixed registration order, restricted to the classes this build contains.
constexpr void (*kCoreClassRegistrations[])() = {
    &RegisterClass_Behaviour,   &RegisterClass_BuildSettings, &RegisterClass_DelayedCallManager, &RegisterClass_EditorExtension,
    &RegisterClass_GameObject,  &RegisterClass_GameManager,   &RegisterClass_GlobalGameManager,  &RegisterClass_LevelGameManager,
    &RegisterClass_NamedObject, &RegisterClass_PreloadData,   &RegisterClass_TagManager,         &RegisterClass_Transform,
    &RegisterClass_Component,   &RegisterClass_RectTransform,
};
} // namespace

void RegisterCoreClasses()
{
    RegisterPseudoTypes();
    for (void (*registerClass)() : kCoreClassRegistrations)
        registerClass();
}
} // namespace morix
