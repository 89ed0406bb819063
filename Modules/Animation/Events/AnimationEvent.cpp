/*
 * Carries one event of a clip from playback to the script methods it names. FireAnimationEvent
 * walks the components of the receiver's game object, FindEventMethod resolves the event's name on
 * each script class, and InvokeAnimationEventOnBehaviour builds the argument, makes the call and
 * starts a coroutine where one is returned. The sender pointers live in the event itself and are
 * set before the argument is built, because AnimationEventToManaged reads them from there. The
 * method cache and the installed state hooks are shared by all events and are used without a lock,
 * so the code has to stay on the main thread.
 */
#include "Modules/Animation/Events/AnimationEvent.h"

#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"

namespace morix
{
namespace
{
// The transient fields, null again on every way out.
struct TransientSenders
{
    // Runs before the argument is built: a managed AnimationEvent made later in the same
    // invocation takes its source and state from these three fields.
    TransientSenders(AnimationEvent& event, AnimationState* state, AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo)
        : m_Event(event)
    {
        event.stateSender = state;
        event.stateInfo = stateInfo;
        event.clipInfo = clipInfo;
    }
    ~TransientSenders()
    {
        m_Event.stateSender = nullptr;
        m_Event.stateInfo = nullptr;
        m_Event.clipInfo = nullptr;
    }
    // A reference to the caller's event, which therefore has to outlive the guard.
    AnimationEvent& m_Event;
};

void LogSignatureError(MonoBehaviour& behaviour, MonoMethod* method)
{
    // Held in a local so that the pointer from c_str() stays valid until the message has been
    // formatted.
    const String className = behaviour.GetScriptClassName();
    PostLogMessageFormat(kLogModeError, behaviour.GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                         "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter "
                         "can only be: string, float, int, enum, Object and AnimationEvent.",
                         GetManagedMethodName(method), className.c_str());
}

// For value fields: the address of the value is passed on, so T has to match the managed field's
// type in size and layout. A name the class does not have is skipped silently.
template<class T>
void SetEventField(MonoObject* object, MonoClass* klass, const char* name, T* value)
{
    if (MonoClassField* field = GetManagedClassField(klass, name))
        SetManagedFieldValue(object, field, value);
}

// For reference fields: the object pointer itself is passed as the value, not its address as in
// SetEventField. Null clears the field.
void SetEventReferenceField(MonoObject* object, MonoClass* klass, const char* name, void* reference)
{
    if (MonoClassField* field = GetManagedClassField(klass, name))
        SetManagedFieldValue(object, field, reference);
}

template<class T>
bool ReadEventField(MonoObject* object, MonoClass* klass, const char* name, T& value)
{
    MonoClassField* field = GetManagedClassField(klass, name);
    // The caller's value stays untouched here, so a field the class lacks keeps whatever the
    // caller put there beforehand.
    if (field == nullptr)
        return false;
    // Copies the raw bytes at the field's offset without any conversion: T must be exactly as wide
    // as the managed field, such as a 4-byte float for m_Time or a pointer for a string or object
    // reference.
    std::memcpy(&value, reinterpret_cast<const char*>(object) + GetManagedFieldOffset(field), sizeof(T));
    return true;
}

// Holds a pointer to the record, not a copy of it, so an installed record has to stay alive as
// long as it is installed.
UpCallSlot<const AnimationEventStateHooks*> s_StateHooks;

// The scripts' object of the legacy state that fires the event, through the installed record.
MonoObject* ManagedStateSender(AnimationState* state)
{
    const AnimationEventStateHooks* hooks = s_StateHooks.Get();
    // Without a state, a record or its function the result is null. The event's source kind does
    // not depend on this: it is still 1 when a state is set but no wrapper can be had.
    return state != nullptr && hooks != nullptr && hooks->managedAnimationState != nullptr ? hooks->managedAnimationState(state) : nullptr;
}

MonoClass* ManagedAnimationEventClass()
{
    // Null while no class table is present. Both conversions then return without touching
    // anything, and AddEventArgument moves on to its object and enum tests.
    const AnimationModuleClassTable* classes = GetAnimationModuleClassTable();
    return classes != nullptr ? classes->Get(kAnimationClassAnimationEvent) : nullptr;
}

// The referenced object's managed wrapper when its class derives from the parameter's; null
// (passed as null) for no reference or one that cannot be had. False: neither derives.
bool ObjectArgumentFor(InstanceID reference, MonoClass* parameter, MonoObject*& argument)
{
    argument = nullptr;
    if (reference == 0)
        return true;
    // Loaded on demand; one that is neither loaded nor loadable is passed as null.
    Object* object = DereferenceInstanceID(reference);
    if (object == nullptr)
        return true;
    MonoClass* klass = nullptr;
    // All script behaviours share one native type, so the type record cannot tell their classes
    // apart; the script class has to come from the instance.
    if (object->GetTypeRecord() == MonoBehaviour::GetStaticTypeRecord())
        klass = static_cast<MonoBehaviour*>(object)->GetScriptClass();
    else
        klass = GetManagedClassForNativeType(object->GetTypeRecord());
    // A wrapper of an unrelated class must not reach the method. For a parameter of class A, a
    // reference of class A or one derived from it passes; any other gives false, which ends in the
    // signature error instead of a call.
    if (klass == nullptr || (klass != parameter && !IsManagedSubclassOf(klass, parameter)))
        return false;
    argument = GetOrCreateManagedObject(object);
    return true;
}

bool IsEngineObjectClass(MonoClass* klass)
{
    MonoClass* engineObject = GetManagedClassForNativeType(Object::GetStaticTypeRecord());
    return engineObject != nullptr && (klass == engineObject || IsManagedSubclassOf(klass, engineObject));
}

// The argument the method's one parameter asks for, tested in the order float, int, string,
// AnimationEvent, engine object, enum; false for any other parameter.
bool AddEventArgument(ManagedMethodCall& call, MonoMethod* method, const AnimationEvent& event)
{
    // The basic types are recognised by comparing class pointers, so only the exact class matches:
    // a double or a long parameter is not served by the float or int branch.
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoClass* parameter = GetClassFromManagedType(GetManagedMethodParamType(method, 0));
    if (corlib == nullptr || parameter == nullptr)
        return false;
    if (parameter == corlib->singleClass)
        call.Arguments().AddFloat(event.floatParameter);
    else if (parameter == corlib->int32Class)
        call.Arguments().AddInt(event.intParameter);
    else if (parameter == corlib->stringClass)
        call.Arguments().AddString(event.stringParameter.c_str());
    else if (MonoClass* eventClass = ManagedAnimationEventClass(); eventClass != nullptr && parameter == eventClass)
    {
        MonoObject* managed = NewManagedObject(eventClass);
        if (managed == nullptr)
            return false;
        // Depends on the transient fields being set already; InvokeAnimationEventOnBehaviour
        // creates its guard before it asks for the argument.
        AnimationEventToManaged(event, managed);
        call.Arguments().AddObject(managed);
    }
    else
    {
        MonoObject* object = nullptr;
        // When the reference does not fit the parameter, control falls through to the enum test,
        // which an engine object class does not pass, so the result is false.
        if (IsEngineObjectClass(parameter) && ObjectArgumentFor(event.objectReferenceParameter, parameter, object))
        {
            // A null reference still adds an argument, because the method expects exactly one.
            if (object != nullptr)
                call.Arguments().AddObject(object);
            else
                call.Arguments().AddNullObject();
        }
        else if (IsManagedEnum(parameter))
            call.Arguments().AddInt(event.intParameter);
        else
            return false;
    }
    return true;
}

// Looks at the declared return type and wants exactly IEnumerator. A method declared to return
// object is not started as a coroutine, even if it hands back an enumerator.
bool ReturnsEnumerator(MonoMethod* method)
{
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoType* type = GetManagedMethodReturnType(method);
    return corlib != nullptr && type != nullptr && GetClassFromManagedType(type) == corlib->ienumeratorClass;
}

// The lookup of a method by (script class, name), including base classes; cached.
MonoMethod* FindEventMethod(MonoClass* scriptClass, const String& name)
{
    struct Entry
    {
        MonoClass* klass;
        String name;
        MonoMethod* method;
        uint32_t generation;
    };
    // Misses are kept too, as entries with a null method, so a behaviour without the named method
    // does not cause a new search each time the event fires.
    static dynamic_array<Entry> s_Cache(kMemAnimation);
    const uint32_t generation = GetManagedClassUserDataGeneration();
    for (const Entry& entry : s_Cache)
        if (entry.klass == scriptClass && entry.generation == generation && entry.name == name)
            return entry.method;
    // Entries of an older generation may hold stale class and method pointers. The first miss
    // after a change empties the list, so all entries share one generation and looking at the
    // first is enough. The size test runs before the push, so the list grows to 1025 entries at
    // most.
    if (s_Cache.size() > 1024 || (!s_Cache.empty() && s_Cache[0].generation != generation))
        s_Cache.clear();
    // Accepts any parameter count on purpose: a method with two parameters is found as well and
    // then reported by the signature error, where a narrower search would pass over it in silence.
    MonoMethod* method = SearchManagedMethod(scriptClass, name.c_str(), kAnyParameterCount);
    s_Cache.push_back(Entry{scriptClass, name, method, generation});
    return method;
}
} // namespace

void SetAnimationEventStateHooks(const AnimationEventStateHooks* hooks) { s_StateHooks.Set(hooks); }

const AnimationEventStateHooks* GetAnimationEventStateHooks() { return s_StateHooks.Get(); }

void AnimationEventToManaged(const AnimationEvent& event, MonoObject* managed)
{
    MonoClass* klass = ManagedAnimationEventClass();
    if (managed == nullptr || klass == nullptr)
        return;
    // The event is const, so the plain values go through local copies whose addresses can be
    // handed to the setter.
    float time = event.time;
    SetEventField(managed, klass, "m_Time", &time);
    SetEventReferenceField(managed, klass, "m_FunctionName", NewManagedString(event.functionName.c_str()));
    SetEventReferenceField(managed, klass, "m_StringParameter", NewManagedString(event.stringParameter.c_str()));
    SetEventReferenceField(managed, klass, "m_ObjectReferenceParameter",
                           event.objectReferenceParameter != 0 ? ManagedObjectFromInstanceIDLoading(event.objectReferenceParameter)
                                                               : nullptr);
    float floatParameter = event.floatParameter;
    int32_t intParameter = event.intParameter;
    int32_t messageOptions = event.messageOptions;
    // State information alone leaves this at 0; only the sender state and the clip information
    // decide it. With both set, the sender state wins and the result is 1.
    int32_t source = event.stateSender != nullptr ? 1 : (event.clipInfo != nullptr ? 2 : 0);
    SetEventField(managed, klass, "m_FloatParameter", &floatParameter);
    SetEventField(managed, klass, "m_IntParameter", &intParameter);
    SetEventField(managed, klass, "m_MessageOptions", &messageOptions);
    SetEventField(managed, klass, "m_Source", &source);
    SetEventReferenceField(managed, klass, "m_StateSender", ManagedStateSender(event.stateSender));
    // Written as the native record stands, so its layout has to equal that of the managed struct.
    // The clip information differs there and is converted to its script form first.
    if (event.stateInfo != nullptr)
        SetEventField(managed, klass, "m_AnimatorStateInfo", event.stateInfo);
    if (event.clipInfo != nullptr)
    {
        AnimatorClipInfoForScripts info;
        ConvertAnimatorClipInfo(*event.clipInfo, info);
        SetEventField(managed, klass, "m_AnimatorClipInfo", &info);
    }
}

void AnimationEventFromManaged(MonoObject* managed, AnimationEvent& event)
{
    MonoClass* klass = ManagedAnimationEventClass();
    if (managed == nullptr || klass == nullptr)
        return;
    ReadEventField(managed, klass, "m_Time", event.time);
    MonoString* text = nullptr;
    if (ReadEventField(managed, klass, "m_FunctionName", text))
        event.functionName = ManagedStringToEngineString(text);
    text = nullptr;
    if (ReadEventField(managed, klass, "m_StringParameter", text))
        event.stringParameter = ManagedStringToEngineString(text);
    // Starts as null because the result of the read is ignored: a missing field then gives the ID
    // 0, whereas a missing string field keeps the event's old string.
    MonoObject* reference = nullptr;
    ReadEventField(managed, klass, "m_ObjectReferenceParameter", reference);
    event.objectReferenceParameter = reference != nullptr ? GetInstanceIDOfManagedObject(reference) : 0;
    ReadEventField(managed, klass, "m_FloatParameter", event.floatParameter);
    ReadEventField(managed, klass, "m_IntParameter", event.intParameter);
    ReadEventField(managed, klass, "m_MessageOptions", event.messageOptions);
}

bool InvokeAnimationEventOnBehaviour(MonoBehaviour& behaviour, AnimationEvent& event, AnimationState* state, AnimatorStateInfo* stateInfo,
                                     AnimatorClipInfo* clipInfo, MonoMethod* method)
{
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr || method == nullptr)
        return false;
    TransientSenders senders(event, state, stateInfo, clipInfo);
    ManagedMethodCall call;
    call.InitInstance(instance, method);
    call.SetInstanceID(behaviour.GetInstanceID());
    const int32_t parameters = GetManagedMethodParamCount(method);
    // No parameter needs no argument, one is matched by AddEventArgument, and two or more are
    // refused before their types are looked at.
    if (parameters > 1 || (parameters == 1 && !AddEventArgument(call, method, event)))
    {
        LogSignatureError(behaviour, method);
        return true;
    }
    // The previous value is put back after the call rather than a fixed one, so an event fired
    // from inside another restricted call leaves the outer restriction in force.
    const ObjectCallbackRestrictions previous = SetObjectCallbackRestrictions(kObjectCallbackRestrictDestroyImmediate);
    // A thrown exception is logged by the call with the behaviour as context.
    MonoException* exception = nullptr;
    MonoObject* result = call.InvokeForObject(&exception);
    SetObjectCallbackRestrictions(previous);
    // The result counts only if nothing was thrown.
    if (exception == nullptr && result != nullptr && ReturnsEnumerator(method))
        behaviour.StartCoroutineFromResult(method, result);
    return true;
}

bool FireAnimationEvent(AnimationEvent& event, Component& receiver, AnimationState* state, AnimatorStateInfo* stateInfo,
                        AnimatorClipInfo* clipInfo)
{
    GameObject* gameObject = receiver.GetGameObjectPtr();
    // Checked once, before the loop: a called method that deactivates the game object does not
    // keep the remaining behaviours from being called.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    const TypeRecord* behaviourType = MonoBehaviour::GetStaticTypeRecord();
    // The count is read again after each call: a called method may add or remove components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        // The exact type test is what makes the cast below valid.
        if (component == nullptr || component->GetTypeRecord() != behaviourType)
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        MonoClass* scriptClass = behaviour.GetScriptClass();
        if (scriptClass == nullptr)
            continue;
        if (MonoMethod* method = FindEventMethod(scriptClass, event.functionName))
            InvokeAnimationEventOnBehaviour(behaviour, event, state, stateInfo, clipInfo, method);
    }
    // True says that the game object was active, not that a method was found or called.
    return true;
}
} // namespace morix
