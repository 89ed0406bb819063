// MonoBehaviour's message handler and its calls by name.

#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// Delivers engine messages to script methods and calls or finds script methods by name.
// CanHandleMessage tests whether the script has a handler; HandleMessage fetches that handler,
// converts the raw message words through AddMessageArgument and invokes it. Both derive the method
// table position by adding the message index to kScriptMethodFirstMessage. A handler that returns
// an enumerator is started as a coroutine. CallMethodByName and FindMethod bypass the table and
// search the script's class instead.
MonoBehaviour* AsBehaviour(Object* object) { return static_cast<MonoBehaviour*>(object); }

// False when the argument may not be passed (logged).
bool AddMessageArgument(MonoBehaviour& behaviour, MonoMethod* method, const MessageData& data, ManagedCallArgs& arguments)
{
    const TypeRecord* type = data.parameterType;
    if (type == nullptr)
        return true;
    // The type is recognised by the address of its tag object, so a sender has to pass this very
    // tag, not an equal copy.
    if (type == &pseudo_types::kInt)
    {
        arguments.AddInt(static_cast<int32_t>(data.value));
        return true;
    }
    if (type == &pseudo_types::kFloat)
    {
        // The float travels as its bit pattern inside an integer word. For 1.0f the word holds
        // 0x3F800000, which a numeric cast would turn into 1065353216.0; copying the bytes gives
        // 1.0 back.
        float value;
        const int32_t bits = static_cast<int32_t>(data.value);
        std::memcpy(&value, &bits, sizeof(value));
        arguments.AddFloat(value);
        return true;
    }
    if (type == &pseudo_types::kBool)
    {
        arguments.AddBool(data.value != 0);
        return true;
    }
    if (type == &pseudo_types::kCollision)
    {
        // The 3D physics module builds the managed collision from its contact report.
        const PhysicsModuleInterface* physics = GetPhysicsInterface();
        // Without the module, its function or a contact the collision is null, and the handler
        // still runs with a null argument.
        void* collision = physics != nullptr && physics->CreateCollisionObject != nullptr && data.value != 0
                              ? physics->CreateCollisionObject(reinterpret_cast<void*>(data.value))
                              : nullptr;
        if (collision != nullptr)
            arguments.AddObject(static_cast<MonoObject*>(collision));
        else
            arguments.AddNullObject();
        return true;
    }
    if (type == &pseudo_types::kCollision2D)
    {
        // The 2D physics module builds the managed collision from its contact event, seen from
        // the collider being messaged; without the module there is none.
        const Physics2DModuleInterface* physics = GetPhysics2DInterface();
        void* collision = physics != nullptr && physics->CreateCollision2D != nullptr && data.value != 0
                              ? physics->CreateCollision2D(reinterpret_cast<const void*>(data.value))
                              : nullptr;
        if (collision != nullptr)
            arguments.AddObject(static_cast<MonoObject*>(collision));
        else
            arguments.AddNullObject();
        return true;
    }
    if (type == &pseudo_types::kMonoObject || type == &kControllerColliderHitTag)
    {
        // The spare word carries the managed object (a controller's hit is made by the physics
        // module before the send).
        MonoObject* object = reinterpret_cast<MonoObject*>(data.extra);
        // A null object skips the check and is passed as null. Otherwise its class must be, or
        // derive from, the class of the method's first parameter; a mismatch logs an error and the
        // handler is not called.
        if (object != nullptr)
        {
            MonoType* parameterType = GetManagedMethodParamType(method, 0);
            MonoClass* expected = parameterType != nullptr ? GetClassFromManagedType(parameterType) : nullptr;
            MonoClass* given = GetClassOfManagedObject(object);
            if (expected != nullptr && !IsManagedSubclassOf(given, expected))
            {
                const String message =
                    FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.", GetManagedMethodName(method),
                                 GetManagedClassName(expected), GetManagedClassName(given));
                PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, behaviour.GetInstanceID());
                return false;
            }
        }
        arguments.AddObject(object);
        return true;
    }
    // Any type not matched above is taken to be an engine object, with its pointer in the value
    // word, and reaches the script as its managed wrapper.
    arguments.AddObject(GetOrCreateManagedObject(reinterpret_cast<Object*>(data.value)));
    return true;
}
} // namespace

bool MonoBehaviour::CanHandleMessage(Object* object, int messageIndex, const MessageData&)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    return behaviour->GetInstance() != nullptr && behaviour->HasMethod(kScriptMethodFirstMessage + messageIndex);
}

void MonoBehaviour::HandleMessage(Object* object, int messageIndex, const MessageData& data)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    MonoObject* instance = behaviour->GetInstance();
    MonoMethod* method = behaviour->GetMethod(kScriptMethodFirstMessage + messageIndex);
    // Checked here again, so a message for a behaviour without an instance or handler is dropped
    // quietly.
    if (instance == nullptr || method == nullptr)
        return;
    const MessageId* message = GetMessageByIndex(messageIndex);
    // Disabled behaviours still receive messages, except those whose options carry
    // kMessageSkipDisabledScripts.
    if (!behaviour->GetEnabled() && message != nullptr && HasAnyFlag(message->options, kMessageSkipDisabledScripts))
        return;
    ManagedMethodCall call;
    call.InitInstance(instance, method);
    call.SetInstanceID(behaviour->GetInstanceID());
    // A handler may leave out the message's parameter: with a count of zero no argument is
    // converted and the call goes ahead without one.
    if (GetManagedMethodParamCount(method) > 0 && !AddMessageArgument(*behaviour, method, data, call.Arguments()))
        return;
    MonoException* exception = nullptr;
    MonoObject* result = call.InvokeForObject(&exception);
    // The handler may have destroyed its own behaviour, so a coroutine starts only while the
    // instance is still alive. A result that is not an enumerator is ignored.
    if (exception == nullptr && result != nullptr && MethodReturnsEnumerator(method) && behaviour->IsAlive(instance))
    {
        Coroutine* record = nullptr;
        StartCoroutineManaged(*behaviour, result, method, &record);
    }
}

// True means that a parameterless method was found and called, not that it succeeded: the result
// of CallMethod is dropped, and an exception is only logged there.
bool MonoBehaviour::CallMethodByName(const char* name)
{
    MonoClass* klass = GetScriptClass();
    if (klass == nullptr || name == nullptr)
        return false;
    MonoMethod* method = SearchManagedMethodWithFlags(klass, name, kAnyParameterCount, kMethodSearchNoParameters);
    if (method == nullptr)
        return false;
    CallMethod(method);
    return true;
}

// Accepts any parameter count, because StartCoroutineByName may have an argument to pass. Without
// an instance nothing is found, even if the class has the method.
MonoMethod* MonoBehaviour::FindMethod(const char* name) const
{
    MonoClass* klass = GetScriptClass();
    if (GetInstance() == nullptr || klass == nullptr || name == nullptr)
        return nullptr;
    return SearchManagedMethodWithFlags(klass, name, kAnyParameterCount, kMethodSearchInstanceOnly);
}
} // namespace morix
