#include "Modules/IMGUI/State/GUIContent.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
MonoObject* ReadObjectField(MonoObject* object, const char* name)
{
    MonoClass* klass = g_ScriptingRuntime.mono_object_get_class(object);
    MonoClassField* field = klass != nullptr ? g_ScriptingRuntime.mono_class_get_field_from_name(klass, name) : nullptr;
    MonoObject* value = nullptr;
    if (field != nullptr)
        g_ScriptingRuntime.mono_field_get_value(object, field, &value);
    return value;
}
} // namespace

void FillGUIContent(MonoObject* managedContent, GUIContent& content)
{
    if (managedContent == nullptr)
    {
        MORIX_LOG_WARNING("GUIContent is null. Use GUIContent.none.");
        content.text.Clear();
        content.tooltip.Clear();
        content.image = 0;
        return;
    }
    content.text.InitFromManagedString(ReadObjectField(managedContent, "m_Text"), kMemUTF16String);
    content.tooltip.InitFromManagedString(ReadObjectField(managedContent, "m_Tooltip"), kMemUTF16String);
    MonoObject* image = ReadObjectField(managedContent, "m_Image");
    content.image = image != nullptr ? GetInstanceIDOfManagedObject(image) : 0;
}

GUIContent& GetTemporaryGUIContent(MonoObject* managedContent)
{
    static GUIContent s_Temporary;
    FillGUIContent(managedContent, s_Temporary);
    return s_Temporary;
}
} // namespace morix
