/*
 * Registers the core object classes with the type system by running one registration function per
 * class, in the order of a fixed array. The pseudo types are registered before any of them. A
 * class is registered here only if its function stands in the array; including its header is not
 * enough.
 */
#include "Runtime/Objects/GameObjects/CoreClasses.h"

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Objects/GameObjects/Behaviour.h"
#include "Runtime/Objects/GameObjects/Component.h"
#include "Runtime/Objects/GameObjects/EditorExtension.h"
#include "Runtime/Objects/GameObjects/GameManager.h"
#include "Runtime/Objects/GameObjects/GameObject.h"
#include "Runtime/Objects/GameObjects/GlobalGameManager.h"
#include "Runtime/Objects/GameObjects/LevelGameManager.h"
#include "Runtime/Objects/GameObjects/NamedObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/PreloadData.h"
#include "Runtime/Objects/GameManagers/TagManager.h"

namespace morix
{
namespace
{
// The module's fixed registration order, restricted to the classes this build contains.
constexpr void (*kCoreClassRegistrations[])() = {
    &RegisterClass_Behaviour,
    &RegisterClass_BuildSettings,
    &RegisterClass_DelayedCallManager,
    &RegisterClass_EditorExtension,
    &RegisterClass_GameObject,
    &RegisterClass_GameManager,
    &RegisterClass_GlobalGameManager,
    &RegisterClass_LevelGameManager,
    &RegisterClass_NamedObject,
    &RegisterClass_PreloadData,
    &RegisterClass_TagManager,
    &RegisterClass_Transform,
    &RegisterClass_Component,
};
} // namespace

void RegisterCoreClasses()
{
    RegisterPseudoTypes();
    // Runs in array order, which does not put general classes first: Component comes last, after
    // Behaviour and Transform. The loop takes its length from the array, so a new row needs no
    // other change here.
    for (void (*registerClass)() : kCoreClassRegistrations)
        registerClass();
}
} // namespace morix
