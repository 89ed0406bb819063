/*
 * Defines the abstract EditorExtension type and the registration function that RegisterCoreClasses
 * looks up by class name.
 */
#include "Runtime/SceneContent/GameObjects/EditorExtension.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(EditorExtension);

EditorExtension::~EditorExtension() = default;

void RegisterClass_EditorExtension()
{
    RegisterClass<EditorExtension>({.className = "EditorExtension", .classID = 18, .base = &Object::s_TypeRecord, .flags = kClassAbstract});
}
// The name must also stand in kCoreClassOrder, or RegisterCoreClasses logs an error and never
// registers the class.
MORIX_REGISTER_CORE_CLASS(EditorExtension);
} // namespace morix
