// MonoBehaviour's life cycle: Awake, OnEnable and OnDisable as the behaviour enters and leaves
// the update lists, the one-time Main/Start step, the frame calls, the rendering, GUI and
// audio hooks, and OnDestroy.

#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/ScriptMethodCalls.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Rendering/BuiltinLoop/ImageFilters.h"
#include "Runtime/Rendering/Camera/CameraManager.h"

namespace morix
{
namespace
{
// Masks 1, 2 and 4: the first delayed pass of the frame with any of them.
constexpr DelayedCallMode kDelayedStartMode = kDelayedCallRunFixedStep | kDelayedCallRunFrame | kDelayedCallRunEarly;
constexpr float kDelayedStartTime = -10.0f;

bool IsActive(GameObject* gameObject) { return gameObject != nullptr && gameObject->IsActiveInHierarchy(); }

bool MethodHasEngineAttribute(MonoMethod* method, ManagedClassTableEntry entry)
{
    MonoClass* attribute = GetEngineClass(entry);
    // If the attribute's class is not available, the method counts as not having the attribute.
    return attribute != nullptr && MethodHasAttribute(method, attribute);
}

Camera* CameraOf(GameObject* gameObject) { return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr; }
} // namespace

// ---- Calls.

// The methods called here take no parameters (the method table checked its own when it was
// built; the searches ask for parameterless methods), so the call needs no argument pack.
bool MonoBehaviour::CallMethod(MonoMethod* method)
{
    MonoObject* instance = GetInstance();
    // False means either that there was nothing to call or that the method threw. A caller that
    // must tell these apart checks the method first, as CallAwake does.
    if (instance == nullptr || method == nullptr)
        return false;
    // Taken first: the call may destroy this behaviour.
    const InstanceID instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(method, instance, nullptr, &exception);
    if (exception == nullptr)
        return true;
    LogManagedException(static_cast<MonoException*>(exception), instanceID, nullptr, true);
    return false;
}

// Adds a check that CallMethod lacks: on an inactive or missing game object nothing is called.
// Code for scriptable objects, which may have no game object, therefore uses CallMethod directly.
void MonoBehaviour::CallMethodByIndex(int32_t position)
{
    MonoMethod* method = GetMethod(position);
    if (method == nullptr || !IsActive(m_GameObject))
        return;
    CallMethod(method);
}

// Runs Main and then Start once per behaviour. CallFrameMethod, CallOnRenderImage and DoGUI call
// it first, so Start precedes the first Update even if the delayed call has not come round yet.
void MonoBehaviour::RunStartStep()
{
    if (m_Started != 0)
        return;
    // Set before any script code runs, so that a nested frame call made from Main or Start does
    // not enter this step again.
    m_Started = 1;
    MonoObject* instance = GetInstance();
    if (MonoMethod* mainMethod = GetMethod(kScriptMethodCoroutineMain))
    {
        CallMethodOrStartCoroutineNoArgs(*this, mainMethod);
        // Main may destroy the behaviour, and its method table must not be read after that.
        if (!IsAlive(instance))
            return;
    }
    if (MonoMethod* startMethod = GetMethod(kScriptMethodCoroutineStart))
        CallMethodOrStartCoroutineNoArgs(*this, startMethod);
}

// The queued counterpart of RunStartStep, added in AddToManager. Both share m_Started, so
// whichever comes first does the work and the other returns without calling anything.
int MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour->m_Started != 0)
        return 1;
    behaviour->m_Started = 1;
    MonoObject* instance = behaviour->GetInstance();
    if (MonoMethod* mainMethod = behaviour->GetMethod(kScriptMethodCoroutineMain))
    {
        // Read before the invoke, as logging an exception needs the ID even if Main has destroyed
        // the behaviour.
        const InstanceID instanceID = behaviour->GetInstanceID();
        MonoException* exception = nullptr;
        MonoObject* result = InvokeWithoutArguments(*behaviour, mainMethod, &exception);
        if (exception != nullptr)
            LogManagedException(exception, instanceID, nullptr, true);
        else if (result != nullptr && MethodReturnsEnumerator(mainMethod) && behaviour->IsAlive(instance))
        {
            Coroutine* record = nullptr;
            StartCoroutineManaged(*behaviour, result, mainMethod, &record);
        }
        // Main may have destroyed the behaviour, whether or not it threw.
        if (!behaviour->IsAlive(instance))
            return 1;
    }
    if (MonoMethod* startMethod = behaviour->GetMethod(kScriptMethodCoroutineStart))
        CallMethodOrStartCoroutineNoArgs(*behaviour, startMethod);
    return 1;
}

// Runs the internal awake and then the script's Awake. Callers must check afterwards that the
// instance is alive and, where it matters, that the behaviour is still enabled.
void MonoBehaviour::CallAwake()
{
    // Set before the calls, so an Awake that leads back to AddToManager or AwakeFromLoad does not
    // run a second time. It also marks the behaviour as one that is due OnDisable and OnDestroy.
    m_AwakeCalled = 1;
    MonoObject* instance = GetInstance();
    if (MonoMethod* internalAwake = GetMethod(kScriptMethodInternalAwake))
    {
        CallMethod(internalAwake);
        if (!IsAlive(instance))
            return;
    }
    MonoMethod* awake = GetMethod(kScriptMethodAwake);
    if (awake == nullptr)
        return;
    const bool succeeded = CallMethod(awake);
    // A null method has already returned above, so failure here means that Awake threw. The
    // behaviour is then disabled, which AddToManager notices before it goes on to OnEnable.
    if (!succeeded && IsAlive(instance))
        SetEnabled(false);
}

// ---- The frame calls.

void MonoBehaviour::CallFrameMethod(int32_t position)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Start can destroy the behaviour, hence the check before the frame method. It can also
    // deactivate the game object, which CallMethodByIndex tests.
    RunStartStep();
    if (IsAlive(instance))
        CallMethodByIndex(position);
}

void MonoBehaviour::Update() { CallFrameMethod(kScriptMethodUpdate); }

void MonoBehaviour::LateUpdate() { CallFrameMethod(kScriptMethodLateUpdate); }

void MonoBehaviour::FixedUpdate() { CallFrameMethod(kScriptMethodFixedUpdate); }

void MonoBehaviour::CallOnRenderObject() { CallFrameMethod(kScriptMethodOnRenderObject); }

// Does not go through CallFrameMethod, because this method takes two arguments. The source and
// destination are passed as managed wrappers, in that order.
void MonoBehaviour::CallOnRenderImage(Object* source, Object* destination)
{
    MonoObject* instance = GetInstance();
    RunStartStep();
    if (!IsAlive(instance))
        return;
    MonoMethod* method = GetMethod(kScriptMethodOnRenderImage);
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitInstance(instance, method);
    call.SetInstanceID(GetInstanceID());
    call.Arguments().AddObject(GetOrCreateManagedObject(source));
    call.Arguments().AddObject(GetOrCreateManagedObject(destination));
    call.InvokeNoResult();
}

void MonoBehaviour::RenderImageFilterCallback(Object* behaviour, Object* source, Object* destination)
{
    MonoBehaviour* self = static_cast<MonoBehaviour*>(behaviour);
    // CallOnRenderImage does not check for a missing instance itself, so this callback does it
    // before the start step runs.
    if (self != nullptr && self->GetInstance() != nullptr)
        self->CallOnRenderImage(source, destination);
}

// Returns what the IMGUI module reports, or 0 when OnGUI was not run.
int32_t MonoBehaviour::DoGUI(int32_t first, int32_t second, int32_t guiState)
{
    MonoMethod* onGUI = GetMethod(kScriptMethodOnGUI);
    MonoObject* instance = GetInstance();
    if (instance == nullptr || onGUI == nullptr)
        return 0;
    RunStartStep();
    const IMGUIModuleInterface* gui = GetIMGUIInterface();
    // The start step has already run at this point, so Start is not held back by a missing IMGUI
    // module.
    if (gui == nullptr || gui->RunOnGUI == nullptr || !IsAlive(instance))
        return 0;
    return gui->RunOnGUI(guiState, GetOrCreateGUILayoutCache(), first, second, onGUI, GetInstanceID());
}

// Allocated on first use and kept for later GUI calls, so a behaviour without OnGUI pays nothing
// for it.
ObjectGUIState& MonoBehaviour::GetOrCreateGUILayoutCache()
{
    if (m_GUILayoutCache == nullptr)
        m_GUILayoutCache = MORIX_NEW(ObjectGUIState, kMemMono);
    return *m_GUILayoutCache;
}

// Builds a bit mask of the tracked messages that this script handles, which is 0 without an
// instance.
uint32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    uint32_t mask = 0;
    const dynamic_array<MessageId*>& messages = GetRegisteredMessages();
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageId* message = GetMessageByIndex(static_cast<int>(i));
        // Both flags are required; a message that has just one of them is left out.
        if (message == nullptr || (message->options & (kMessageForScripts | kMessageTracked)) != (kMessageForScripts | kMessageTracked))
            continue;
        // The bit is the message index modulo 32, so indices 3 and 35 share bit 3. A set bit
        // therefore means that one of the messages sharing it may be handled.
        if (HasMethod(kScriptMethodFirstMessage + static_cast<int32_t>(i)))
            mask |= 1u << (static_cast<uint32_t>(message->messageIndex) % 32u);
    }
    return mask;
}

// ---- Entering and leaving the lists.

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    // A behaviour whose script had no class yet when it was read binds now.
    if (m_ScriptCache == nullptr && m_Script != 0)
    {
        // The list nodes were chosen for the old method table, so a listed behaviour is taken out
        // before the rebuild and added again afterwards under the new one.
        const bool listed = IsAddedToManager();
        if (listed)
            RemoveFromManager();
        MonoScript* script = ResolveScript(m_Script, false);
        RebuildMonoInstance(nullptr, nullptr, script);
        if (listed)
            AddToManager();
    }
    if (m_GameObject != nullptr)
        m_GameObject->UpdateSupportedMessages();
    MonoObject* instance = GetInstance();
    // Without an instance there is no script code to call, and only the base class step remains.
    if (instance == nullptr)
    {
        Behaviour::AwakeFromLoad(awakeMode);
        return;
    }
    const bool active = IsActive(m_GameObject);
    if (HasAnyFlag(awakeMode, kAwakeModeAnimatedWrite) && active)
    {
        // An animated write is reported to the script before anything else. This can destroy the
        // behaviour, so the instance is checked again.
        CallMethodByIndex(kScriptMethodOnDidApplyAnimationProperties);
        if (!IsAlive(instance))
            return;
    }
    // An enabled behaviour on an active object gets its Awake through AddToManager, and one that
    // is already awake needs none. What remains is a scriptable object, or a behaviour that is
    // disabled or on an inactive object.
    if ((GetEnabled() && active) || m_AwakeCalled != 0)
    {
        Behaviour::AwakeFromLoad(awakeMode);
        return;
    }
    if (IsScriptableObjectScript())
    {
        CallAwake();
        if (!IsAlive(instance))
            return;
        if (MonoMethod* onEnable = GetMethod(kScriptMethodOnEnable))
        {
            // Called directly, because CallMethodByIndex would skip an object that has no active
            // game object.
            CallMethod(onEnable);
            if (!IsAlive(instance))
                return;
        }
    }
    else if (active)
    {
        // A disabled behaviour on an active object gets Awake but no OnEnable. On an inactive
        // object it gets neither for now.
        CallAwake();
        if (!IsAlive(instance))
            return;
    }
    Behaviour::AwakeFromLoad(awakeMode);
}

// Brings the behaviour into service: queue the start step, join the update lists, then Awake,
// OnEnable, and last the image and audio filters. Script code can destroy or disable the behaviour
// at two points, and either ends the sequence early.
void MonoBehaviour::AddToManager()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    if (HasMethod(kScriptMethodCoroutineStart) || HasMethod(kScriptMethodCoroutineMain))
    {
        // Queued before Awake and OnEnable, so that a removal caused by either of them finds the
        // call and can cancel it.
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CallDelayed(&MonoBehaviour::DelayedStartCall, GetInstanceID(), nullptr, nullptr, kDelayedStartMode, kDelayedStartTime,
                                 0.0f);
    }
    AddToUpdateLists();
    if (m_AwakeCalled == 0)
    {
        CallAwake();
        // If Awake disabled the behaviour, OnEnable must not follow and no filter may be
        // registered.
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }
    if (HasMethod(kScriptMethodOnEnable))
    {
        CallMethodByIndex(kScriptMethodOnEnable);
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }
    RegisterImageFilter();
    SetAudioFilterBypass(false);
}

// Joins just the lists whose method the script defines, so a script without Update costs nothing
// per frame. The execution order is passed to the three update lists but not to the render object
// and GUI lists.
void MonoBehaviour::AddToUpdateLists()
{
    const int32_t order = GetExecutionOrder();
    if (HasMethod(kScriptMethodUpdate))
        if (BehaviourUpdateList* list = GetUpdateList())
            list->AddBehaviour(m_UpdateNode, order);
    if (HasMethod(kScriptMethodFixedUpdate))
        if (BehaviourUpdateList* list = GetFixedUpdateList())
            list->AddBehaviour(m_FixedUpdateNode, order);
    if (HasMethod(kScriptMethodLateUpdate))
        if (BehaviourUpdateList* list = GetLateUpdateList())
            list->AddBehaviour(m_LateUpdateNode, order);
    if (HasMethod(kScriptMethodOnRenderObject))
    {
        if (CameraManager* cameras = GetCameraManagerPtr())
            cameras->AddRenderObjectNode(m_RenderObjectNode);
    }
    if (HasMethod(kScriptMethodOnGUI))
    {
        const IMGUIModuleInterface* gui = GetIMGUIInterface();
        if (gui == nullptr)
        {
            LogPrintf("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
            // OnGUI is handled last, so this early return skips no other list.
            return;
        }
        // Layout mode 1 is used when the module offers no GetLayoutMode.
        m_GUILayoutMode = gui->GetLayoutMode != nullptr ? gui->GetLayoutMode(GetScriptClass()) : 1;
        if (gui->RegisterGUIBehaviour != nullptr)
            gui->RegisterGUIBehaviour(m_GUINode);
    }
}

// Unlinks all five nodes whatever the script defines, so RemoveFromList has to accept a node that
// is in no list. CleanupBeforeDestroy relies on this when the behaviour was already removed.
void MonoBehaviour::UnlinkListNodes()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

// Undoes AddToManager. The nodes and the image filter go first, so OnDisable runs when the
// behaviour is already out of the lists.
void MonoBehaviour::RemoveFromManager()
{
    UnlinkListNodes();
    MonoObject* instance = GetInstance();
    if (instance != nullptr && HasMethod(kScriptMethodOnRenderImage))
    {
        if (Camera* camera = CameraOf(m_GameObject))
        {
            ImageFilter filter;
            // Must name the same component and callback as RegisterImageFilter, as these two
            // identify the filter to remove.
            filter.component = this;
            filter.callback = &MonoBehaviour::RenderImageFilterCallback;
            camera->RemoveImageFilter(filter);
        }
    }
    if (!IsAlive(instance))
        return;
    // A behaviour that was never awake gets no OnDisable.
    if (m_AwakeCalled != 0)
    {
        if (!CallOnDisable(instance))
            return;
    }
    if (HasMethod(kScriptMethodCoroutineStart) || HasMethod(kScriptMethodCoroutineMain))
    {
        // Drops a start step that has not run yet. It is queued again if the behaviour is added
        // later, and m_Started keeps a finished one from repeating.
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::DelayedStartCall, nullptr, nullptr);
    }
    SetAudioFilterBypass(true);
}

// Calls OnDisable and then the internal one. False means that a call destroyed the instance, and
// the caller must stop using the behaviour.
bool MonoBehaviour::CallOnDisable(MonoObject* instance)
{
    for (int32_t position : {static_cast<int32_t>(kScriptMethodOnDisable), static_cast<int32_t>(kScriptMethodOnDisableInternal)})
    {
        if (MonoMethod* method = GetMethod(position))
        {
            CallMethod(method);
            if (!IsAlive(instance))
                return false;
        }
    }
    return true;
}

void MonoBehaviour::Deactivate(DeactivateOperation reason)
{
    // Stopped before the base class step, so no coroutine of this behaviour is left waiting when
    // that runs.
    StopAllCoroutines();
    Behaviour::Deactivate(reason);
}

void MonoBehaviour::WillDestroyComponent()
{
    // Catches destruction being entered again, for example when OnDisable or OnDestroy destroys
    // the same object. The second request is logged and ignored, so OnDestroy is not called twice.
    if (m_Destroying != 0)
    {
        MORIX_LOG_ERROR("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_Destroying = 1;
    MonoObject* instance = GetInstance();
    // OnDestroy pairs with Awake: an object that was never awake is destroyed without a call to
    // the script.
    if (instance == nullptr || m_AwakeCalled == 0)
        return;
    // A component gets OnDisable in RemoveFromManager. A scriptable object gets it here, just
    // before OnDestroy.
    if (IsScriptableObjectScript())
    {
        if (!CallOnDisable(instance))
            return;
    }
    if (MonoMethod* onDestroy = GetMethod(kScriptMethodOnDestroy))
        CallMethod(onDestroy);
}

void MonoBehaviour::CleanupBeforeDestroy()
{
    UnlinkListNodes();
    DetachCoroutines();
    // The filter belongs to this behaviour and is given back to the audio module. The handle is
    // cleared even if the module is gone.
    if (m_AudioFilterHandle != nullptr)
    {
        const AudioModuleInterface* audio = GetAudioInterface();
        if (audio != nullptr && audio->DestroyCustomFilter != nullptr)
            audio->DestroyCustomFilter(m_AudioFilterHandle);
        m_AudioFilterHandle = nullptr;
    }
    // The instance lets go of this object whether or not a scripting manager is around, so
    // that every later check of it sees a destroyed behaviour.
    if (GetScriptObjectHandle().HasHandle())
        SetCachedScriptObject(nullptr);
    // The method table pointer and count are cleared together with the cache reference, so no
    // lookup can reach the old table afterwards.
    ReleaseScriptCacheReference();
    m_Methods = nullptr;
    m_MethodCount = 0;
    Behaviour::CleanupBeforeDestroy();
}

// Does nothing for other script kinds. Unlike NotifyBeforeUnload, it does not ask whether Awake
// has run.
void MonoBehaviour::DisableScriptableObject()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || GetScriptKind() != kScriptKindScriptableObject)
        return;
    CallOnDisable(instance);
}

// Gives scripts that have been awake their OnDisable before the unload, without touching the
// lists.
void MonoBehaviour::NotifyBeforeUnload()
{
    MonoObject* instance = GetInstance();
    if (!IsAlive(instance) || m_AwakeCalled == 0)
        return;
    CallOnDisable(instance);
}

void MonoBehaviour::ResetDefaults()
{
    Behaviour::ResetDefaults();
    MonoClass* klass = GetScriptClass();
    // The script's Reset is for use outside play mode; during play only the base defaults are
    // applied.
    if (GetInstance() == nullptr || klass == nullptr || IsPlayModeActive())
        return;
    // Found by name in the class, because Reset is not read from the method table.
    if (MonoMethod* reset = SearchManagedMethodWithFlags(klass, "Reset", kAnyParameterCount, kMethodSearchNoParameters))
        CallMethod(reset);
}

// The order counts: the script's Reset runs on freshly reset values, and Awake, if asked for, sees
// the outcome of both.
void MonoBehaviour::ResetAndAwake(bool awake)
{
    Reset();
    ResetDefaults();
    if (awake)
        AwakeFromLoad(kAwakeModeClone);
}

// ---- Image filters and the audio filter.

void MonoBehaviour::RegisterImageFilter()
{
    MonoMethod* method = GetMethod(kScriptMethodOnRenderImage);
    if (method == nullptr)
        return;
    // OnRenderImage takes effect only on a game object that has a camera; elsewhere it is left
    // unregistered without a message.
    Camera* camera = CameraOf(m_GameObject);
    if (camera == nullptr)
        return;
    ImageFilter filter;
    filter.component = this;
    filter.callback = &MonoBehaviour::RenderImageFilterCallback;
    // The opaque attribute is tested first, so a method carrying both attributes is registered as
    // opaque.
    if (MethodHasEngineAttribute(method, kEngineClassImageEffectOpaque))
        filter.kind = kImageFilterOpaque;
    else if (MethodHasEngineAttribute(method, kEngineClassImageEffectAfterScale))
        filter.kind = kImageFilterAfterScale;
    else
        filter.kind = kImageFilterDefault;
    filter.transformsToLDR = MethodHasEngineAttribute(method, kEngineClassImageEffectTransformsToLDR) ? 1 : 0;
    camera->AddImageFilter(filter);
}

// Creates the custom filter and its DSP on demand. Null means that the module, the script method
// or an active game object is lacking, or that creation failed.
void* MonoBehaviour::GetOrCreateAudioFilterDSP()
{
    const AudioModuleInterface* audio = GetAudioInterface();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioFilterHandle == nullptr)
    {
        // These conditions apply only to creation. A filter that already exists is returned for an
        // inactive object too, which lets RemoveFromManager bypass it.
        if (!HasAudioFilterRead() || !IsActive(m_GameObject) || audio->CreateCustomFilter == nullptr)
            return nullptr;
        m_AudioFilterHandle = audio->CreateCustomFilter(*this);
        if (m_AudioFilterHandle == nullptr)
            return nullptr;
    }
    return audio->GetOrCreateCustomFilterDSP != nullptr ? audio->GetOrCreateCustomFilterDSP(m_AudioFilterHandle) : nullptr;
}

// Looks up the existing DSP without creating anything, so it is null until the filter has been
// made.
void* MonoBehaviour::GetAudioFilterDSP() const
{
    const AudioModuleInterface* audio = GetAudioInterface();
    if (audio == nullptr || m_AudioFilterHandle == nullptr || audio->GetCustomFilterDSP == nullptr)
        return nullptr;
    return audio->GetCustomFilterDSP(m_AudioFilterHandle);
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    const AudioModuleInterface* audio = GetAudioInterface();
    if (audio == nullptr || audio->SetDSPBypass == nullptr)
        return;
    // Goes through the creating getter, so the first call on an active object also makes the
    // filter. A script without an audio filter method yields null and nothing happens.
    if (void* dsp = GetOrCreateAudioFilterDSP())
        audio->SetDSPBypass(dsp, bypass);
}
} // namespace morix
