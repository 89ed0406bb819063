#include "Runtime/SceneContent/GameObjects/EditorExtension.h"

#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(EditorExtension);

EditorExtension::~EditorExtension() = default;

void RegisterClass_EditorExtension()
{
    TypeRegistrationDesc desc;
    desc.type = &EditorExtension::s_TypeRecord;
    desc.init.base = &Object::s_TypeRecord;
    desc.init.className = "EditorExtension";
    desc.init.classID = 18;
    desc.init.size = static_cast<int32_t>(sizeof(EditorExtension));
    desc.init.isAbstract = 1;
    GetTypeRegistry().RegisterType(desc);
}
MORIX_REGISTER_CORE_CLASS(EditorExtension);
} // namespace morix
