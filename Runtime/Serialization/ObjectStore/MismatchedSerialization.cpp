/*
 * Picks one error message for an object whose read consumed the wrong number of bytes. The class
 * decides the wording: no type at all, a script behaviour, a class with a factory, or a class
 * without one. For a behaviour, the script's name is looked up through the store's script binding
 * when that is possible.
 */
#include "Runtime/Serialization/ObjectStore/MismatchedSerialization.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"

namespace morix
{
namespace
{
constexpr int32_t kMismatchMonoBehaviourClassID = 114;

// The type must not be null; ReportMismatchedSerialization handles that case first.
bool IsBehaviourClass(const TypeRecord* type)
{
    const TypeRecord* behaviour = FindTypeByClassID(kMismatchMonoBehaviourClassID);
    return behaviour != nullptr && type->IsDerivedFrom(behaviour);
}

String BehaviourScriptName(const Object& object)
{
    // This text is the answer whenever a step below fails: no store, no binding, no script ID,
    // script not loaded, or no class name given.
    String name("script unknown or not yet loaded");
    const ObjectStoreScriptBinding* binding = GetObjectStoreScriptBinding();
    if (GetObjectStorePtr() == nullptr || binding == nullptr)
        return name;
    const InstanceID scriptID = binding->getBehaviourScriptInstanceID != nullptr ? binding->getBehaviourScriptInstanceID(&object) : 0;
    if (scriptID == 0 || binding->getScriptFullClassName == nullptr)
        return name;
    const Object* script = FindLoadedObject(scriptID, true);
    String className;
    if (script != nullptr && binding->getScriptFullClassName(script, className))
        name = FormatString("probably %s?", className.c_str());
    return name;
}
} // namespace

void ReportMismatchedSerialization(const TypeRecord* type, uint32_t expectedBytes, uint32_t readBytes, Object& object)
{
    const int read = static_cast<int>(readBytes);
    const int expected = static_cast<int>(expectedBytes);
    if (type == nullptr)
    {
        MORIX_LOG_ERROR("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", read, expected);
        return;
    }
    // Tested before the factory, so a behaviour gets the message with its script's name and not
    // the one for builtin classes.
    if (IsBehaviourClass(type))
    {
        const String name = BehaviourScriptName(object);
        MORIX_LOG_ERROR("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                        "Did you #ifdef MORIX_EDITOR a section of your serialized properties in any of your scripts?",
                        name.c_str(), read, expected);
        return;
    }
    // Without a factory the message gives the numeric class ID in place of the class name.
    if (type->factory != nullptr)
        MORIX_LOG_ERROR("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->className, read,
                        expected);
    else
        MORIX_LOG_ERROR("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
                        type->classID, read, expected);
}
} // namespace morix
