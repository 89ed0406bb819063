#include "Modules/Animation/Events/AnimationEvent.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"

namespace morix
{
namespace
{
// The transient fields, null again on every way out.
struct TransientSenders
{
    TransientSenders(AnimationEvent& event, AnimationState* state, AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo) : m_Event(event)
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
    AnimationEvent& m_Event;
};

void LogSignatureError(MonoBehaviour& behaviour, MonoMethod* method)
{
    const String className = behaviour.GetScriptClassName();
    PostLogMessageFormat(kLogModeError, behaviour.GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                         "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter "
                         "can only be: string, float, int, enum, Object and AnimationEvent.",
                         GetManagedMethodName(method), className.c_str());
}

// The argument the method's one parameter asks for; false when its class is none of those
// taken here.
bool AddEventArgument(ManagedMethodCall& call, MonoMethod* method, const AnimationEvent& event)
{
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
    else if (IsManagedEnum(parameter))
        call.Arguments().AddInt(event.intParameter);
    else
        return false;
    return true;
}

void InvokeOnBehaviour(MonoBehaviour& behaviour, MonoMethod* method, AnimationEvent& event, AnimationState* state,
                       AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo)
{
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr || method == nullptr)
        return;
    TransientSenders senders(event, state, stateInfo, clipInfo);
    ManagedMethodCall call;
    call.InitInstance(instance, method);
    call.SetInstanceID(behaviour.GetInstanceID());
    const int32_t parameters = GetManagedMethodParamCount(method);
    if (parameters > 1 || (parameters == 1 && !AddEventArgument(call, method, event)))
    {
        LogSignatureError(behaviour, method);
        return;
    }
    const ObjectCallbackRestrictions previous = SetObjectCallbackRestrictions(kObjectCallbackRestrictDestroyImmediate);
    // A thrown exception is logged by the call with the behaviour as context.
    call.InvokeNoResult();
    SetObjectCallbackRestrictions(previous);
}
} // namespace

bool FireAnimationEvent(AnimationEvent& event, Component& receiver, AnimationState* state, AnimatorStateInfo* stateInfo,
                        AnimatorClipInfo* clipInfo)
{
    GameObject* gameObject = receiver.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    const TypeRecord* behaviourType = MonoBehaviour::GetStaticTypeRecord();
    // The count is read again after each call: a called method may add or remove components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || component->GetTypeRecord() != behaviourType)
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        MonoClass* scriptClass = behaviour.GetScriptClass();
        if (scriptClass == nullptr)
            continue;
        MonoMethod* method = SearchManagedMethod(scriptClass, event.functionName.c_str(), kAnyParameterCount);
        if (method != nullptr)
            InvokeOnBehaviour(behaviour, method, event, state, stateInfo, clipInfo);
    }
    return true;
}
} // namespace morix
