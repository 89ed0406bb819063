/*
 * Resolves a dotted field path into a type code and a byte offset, and reads the bound value back
 * as a float. BindScriptField walks the path name by name, has FindCandidateField look up each
 * field in the class reached so far, and sums the offsets. GetValue afterwards works from the
 * stored pair alone, so a binding fits only objects that lay out those fields as the object it was
 * made from does.
 */
#include "Runtime/Mono/Services/ScriptFieldBinding.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
// The runtime counts the object header in the offsets of a value type's fields, which sit
// without one inside their holder.
constexpr uint32_t kFieldOffsetHeaderSize = 16;
// SetValue tests the header's codes, while GetValue and IsBindableCode test the runtime's, so the
// two sets must stay equal.
static_assert(ScriptFieldBinding::kBoolean == kManagedTypeBoolean && ScriptFieldBinding::kFloat32 == kManagedTypeSingle &&
              ScriptFieldBinding::kFloat64 == kManagedTypeDouble);

bool IsBindableCode(int32_t code) { return code == kManagedTypeBoolean || code == kManagedTypeSingle || code == kManagedTypeDouble; }

// The first field of that name, declared by the class or a base below the engine's stop classes.
MonoClassField* FindCandidateField(MonoClass* klass, const char* name)
{
    // Without a class table both stop classes are null, and only the parentless root class ends
    // the walk.
    const ManagedClassTable* table = GetManagedClassTable();
    MonoClass* behaviourClass = table != nullptr ? table->GetClass(kEngineClassPlayableBehaviour) : nullptr;
    MonoClass* scriptableClass = table != nullptr ? table->GetClass(kEngineClassScriptableObject) : nullptr;
    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    for (MonoClass* current = klass; current != nullptr; current = GetManagedClassParent(current))
    {
        if (current == behaviourClass || current == scriptableClass || GetManagedClassParent(current) == nullptr)
            break;
        fields.clear();
        GetManagedClassFields(current, fields);
        // Derived classes are searched before their bases, so a field that hides a base field of
        // the same name wins.
        for (MonoClassField* field : fields)
            if (std::strcmp(GetManagedFieldName(field), name) == 0)
                return field;
    }
    return nullptr;
}
} // namespace

float ScriptFieldBinding::GetValue(const void* objectMemory) const
{
    const char* at = static_cast<const char*>(objectMemory) + offset;
    if (typeCode == kManagedTypeSingle)
    {
        // The bytes are copied because the raw address carries no promise of alignment or type.
        float value;
        std::memcpy(&value, at, sizeof(value));
        return value;
    }
    if (typeCode == kManagedTypeDouble)
    {
        double value;
        std::memcpy(&value, at, sizeof(value));
        return static_cast<float>(value);
    }
    if (typeCode == kManagedTypeBoolean)
        return *at != 0 ? 1.0f : 0.0f;
    return 0.0f;
}

bool BindScriptField(const char* path, MonoObject* object, ScriptFieldBinding& binding)
{
    if (path == nullptr || object == nullptr)
        return false;
    dynamic_array<String> names(kMemTempAlloc);
    SplitString(String(path, kMemTempAlloc), '.', names);
    if (names.empty())
        return false;
    MonoClass* klass = GetClassOfManagedObject(object);
    uint32_t offset = 0;
    MonoClassField* parent = nullptr;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (parent != nullptr)
        {
            MonoType* parentType = GetManagedFieldType(parent);
            // Only a value type lies inside its holder; a reference would lead into another object.
            if (GetManagedTypeKind(parentType) != kManagedTypeValueType)
                return false;
            klass = GetElementClassOfType(parentType);
        }
        MonoClassField* field = klass != nullptr ? FindCandidateField(klass, names[i].c_str()) : nullptr;
        if (field == nullptr)
            return false;
        offset += GetManagedFieldOffset(field);
        // A struct field at 24 holding a float the runtime reports at 20 gives 24 + 20 - 16 = 28.
        // The first field keeps its header, since offsets count from the object's start.
        if (parent != nullptr)
            offset -= kFieldOffsetHeaderSize;
        parent = field;
    }
    // The path has at least one name, so the loop has run and parent is the last field.
    binding.typeCode = GetManagedTypeKind(GetManagedFieldType(parent));
    binding.offset = static_cast<int32_t>(offset);
    return IsBindableCode(binding.typeCode);
}
} // namespace morix
