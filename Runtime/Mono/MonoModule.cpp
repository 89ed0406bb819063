/*
 * Connects engine systems to the Mono scripting runtime through records of function pointers, so
 * those systems can reach script objects, classes and managed methods without calling this layer
 * by name. Small adapters turn engine types into managed ones, call the runtime and turn the
 * answer back; many check first that the runtime is up or the engine's assemblies are loaded, and
 * otherwise answer null or zero or do nothing. The records are file-level constants whose
 * addresses InstallScriptingRuntimeServices hands out and RemoveScriptingRuntimeServices later
 * withdraws. StartScriptingRuntime settles the runtime version and the folders, then starts the
 * boot with one more record, the steps by which the boot calls back up into this code.
 */
#include "Runtime/Mono/MonoModule.h"

#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/NativeStackTrace.h"
#include "Foundation/Strings/ManagedStringAccess.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/AtomicSafetyHandle.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/Assets/ScriptComponentServices.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/CullingGroupBindings.h"
#include "Runtime/Mono/Bindings/Input/NativeInputSystemBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStackTrace.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeSteps.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Scripts/ManagedAttributeManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"
#include "Runtime/Mono/Services/PlayableScriptCalls.h"
#include "Runtime/Mono/Services/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/Services/SpriteAtlasScriptCalls.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Culling/CullingGroupManager.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPipelineEntry.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
// Cuts the managed object's link to its native object. Code that reads that pointer afterwards, as
// CallPipelineAssetMethod does on a method's result, gets null instead of a stale address.
void ClearNativeObjectPointer(void* scriptObject) { SetManagedObjectNativePointer(static_cast<MonoObject*>(scriptObject), nullptr); }
void* GetObjectFromHandle(int32_t handle) { return GetManagedObjectFromHandle(handle); }
// The message is passed as an argument of "%s", not as the format itself, so a percent sign inside
// it is printed and not read as a directive.
void RaiseFailedSafetyCheck(const char* message) { ThrowInvalidOperationException("%s", message); }
void* NewManagedStringFromUTF8(const char* text) { return NewManagedString(text); }
// The runtime allocates the text it returns here, so whoever asks for a description gives it back
// through FreeManagedCodeDescription and not through the engine's own allocators.
const char* DescribeManagedCode(void* address) { return g_ScriptingRuntime.mono_pmip(address); }
// The const is cast away only because the runtime's free function takes a plain pointer; the
// description must be one that DescribeManagedCode returned.
void FreeManagedCodeDescription(const char* description) { g_ScriptingRuntime.mono_morix_g_free(const_cast<char*>(description)); }
bool ResolveFrameForNativeTrace(void* address, ManagedFrameInfo& info)
{
    // The frame is resolved into a local first, so for an address that is not managed code the
    // answer is false and the caller's info stays as it was.
    ManagedStackFrame frame;
    if (!ResolveManagedStackFrame(address, frame))
        return false;
    info.sourceLine = frame.line > 0 ? static_cast<uint64_t>(frame.line) : 0;
    info.sourceFile = frame.sourceFile;
    info.methodName = frame.methodName;
    info.fullMethodName = frame.fullMethodName;
    info.imageName = frame.imageName;
    return true;
}

// Appends to the output without clearing it, so classes the caller has already gathered stay in
// front. The order of the attribute manager's array is kept.
void CollectRequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& output)
{
    const ManagedAttributeManager* attributes = GetManagedAttributeManager();
    // With no attribute manager the array is null, and the length call below receives that null;
    // the loop is skipped because the count is then 0.
    MonoArray* types = attributes != nullptr ? attributes->GetRequiredComponents(AsManagedClass(scriptClass)) : nullptr;
    const int32_t count = ManagedArrayLength(types);
    // The array holds System.Type objects, not classes, so each element is turned into the class
    // it describes before it is stored.
    for (int32_t i = 0; i < count; ++i)
        output.push_back(AsScriptingClass(GetClassFromSystemType(static_cast<MonoReflectionType*>(ManagedArrayObjectElement(types, i)))));
}

ScriptingClassPtr FindDisallowingClass(ScriptingClassPtr scriptClass)
{
    // The manager is looked up on each call and not kept, because this function's address goes
    // into a record built before a manager can exist.
    const ManagedAttributeManager* attributes = GetManagedAttributeManager();
    return attributes != nullptr ? AsScriptingClass(attributes->GetParentTypeDisallowingMultipleInclusion(AsManagedClass(scriptClass)))
                                 : nullptr;
}

// A checked downcast by the engine's type records: an object of another type gives null, which the
// hooks below turn into a neutral answer such as false or a null name.
const MonoScript* AsScript(const Object& object)
{
    return object.IsDerivedFrom(MonoScript::GetStaticTypeRecord()) ? static_cast<const MonoScript*>(&object) : nullptr;
}

// Accepts null as well as objects of other types and gives null for both, so callers need a single
// test before they use the behaviour.
MonoBehaviour* ModuleAsBehaviour(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()) ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// The const is cast away only to share the check above; the result is const again, so nothing can
// be changed through it.
const MonoBehaviour* ModuleAsBehaviour(const Object* object) { return ModuleAsBehaviour(const_cast<Object*>(object)); }

// The script component's binding: a script gives its ID, a class without one its class; false
// when the behaviour did not survive its binding.
bool SetBehaviourScript(Component& component, Object* script, ScriptingClassPtr scriptClass)
{
    MonoBehaviour* behaviour = ModuleAsBehaviour(&component);
    // True means the component is still alive, not that a script was bound. A component that is
    // not a script component has no binding to fail, so it counts as alive.
    if (behaviour == nullptr)
        return true;
    // A null script, or an object that is not a MonoScript, leaves the asset null; the class alone
    // then says what to bind.
    MonoScript* asset =
        script != nullptr && script->IsDerivedFrom(MonoScript::GetStaticTypeRecord()) ? static_cast<MonoScript*>(script) : nullptr;
    return SetScriptOfNewComponent(behaviour, AsManagedClass(scriptClass), asset);
}

// The class entries of the component queries, and the script assets' and script components'.
ScriptComponentQueryHooks MakeComponentQueryHooks()
{
    // The lambdas capture nothing and look up the manager and the scripts at each call. That lets
    // this record be filled during static initialization, long before a scripting manager exists.
    ScriptComponentQueryHooks hooks;
    hooks.findScriptForClass = [](ScriptingClassPtr klass) -> Object* {
        const MonoManager* manager = GetMonoManagerInstance();
        return manager != nullptr ? manager->FindScriptForClass(AsManagedClass(klass)) : nullptr;
    };
    hooks.findScriptByClassName = [](const char* name) -> Object* {
        const MonoManager* manager = GetMonoManagerInstance();
        return manager != nullptr ? manager->FindScriptByClassName(name) : nullptr;
    };
    hooks.getScriptState = [](const Object& object) {
        const MonoScript* script = AsScript(object);
        // An object that is not a script answers as not classified, so the caller needs no type
        // check of its own.
        return script != nullptr ? script->GetScriptState() : static_cast<int32_t>(kScriptKindNotClassified);
    };
    hooks.getScriptClassName = [](const Object& object) -> const char* {
        const MonoScript* script = AsScript(object);
        return script != nullptr ? script->GetScriptClassName().c_str() : nullptr;
    };
    hooks.isEditorScript = [](const Object& object) {
        const MonoScript* script = AsScript(object);
        return script != nullptr && script->IsEditorScript();
    };
    hooks.getScriptClass = [](const Object& object) {
        const MonoScript* script = AsScript(object);
        return AsScriptingClass(script != nullptr ? script->GetScriptClass() : nullptr);
    };
    hooks.getBehaviourScriptClass = [](const Component& component) {
        const MonoBehaviour* behaviour = ModuleAsBehaviour(&component);
        return AsScriptingClass(behaviour != nullptr ? behaviour->GetScriptClass() : nullptr);
    };
    hooks.setBehaviourScriptAndCheckAlive = &SetBehaviourScript;
    hooks.copyBehaviourScript = [](Component& copy, const Component& source) {
        MonoBehaviour* behaviour = ModuleAsBehaviour(&copy);
        const MonoBehaviour* original = ModuleAsBehaviour(&source);
        // Both sides have to be script components; with any other pair the copy is silently left
        // alone.
        if (behaviour != nullptr && original != nullptr)
            behaviour->CopyScriptFrom(*original);
    };
    hooks.hasScriptDestroyStarted = [](const Component& component) {
        const MonoBehaviour* behaviour = ModuleAsBehaviour(&component);
        return behaviour != nullptr && behaviour->IsDestroying();
    };
    hooks.getClassForTypeIndex = [](uint32_t typeIndex) { return AsScriptingClass(GetManagedClassForTypeIndex(typeIndex)); };
    hooks.getClassName = [](ScriptingClassPtr klass) { return GetManagedClassName(AsManagedClass(klass)); };
    hooks.getClassNamespace = [](ScriptingClassPtr klass) { return GetManagedClassNamespace(AsManagedClass(klass)); };
    hooks.isSubclassOf = [](ScriptingClassPtr klass, ScriptingClassPtr base) {
        return IsManagedSubclassOf(AsManagedClass(klass), AsManagedClass(base));
    };
    hooks.getRequiredComponents = &CollectRequiredComponents;
    hooks.getParentTypeDisallowingMultiple = &FindDisallowingClass;
    return hooks;
}

// Calls into the engine's managed side wait for a scripting manager with the engine's
// assemblies: before it there is nothing to call, and no class table to build.
bool EngineAssembliesLoaded()
{
    // Asked anew at each call: the hooks are installed while the root domain boots, before any
    // MonoManager object exists, so a notification can arrive when the manager is missing or still
    // without its assemblies.
    const MonoManager* manager = GetMonoManagerInstance();
    return manager != nullptr && manager->HasEngineAssemblies();
}

// A scene travels to the managed side as its handle, the one field of the managed Scene.
SceneScriptNotifications MakeSceneNotifications()
{
    SceneScriptNotifications notifications;
    notifications.sceneLoaded = [](int32_t sceneHandle, SceneLoadMode loadMode) {
        // The managed method takes a Scene by value, and the runtime expects the address of a
        // value-type argument. The address of the handle serves, as the handle is the whole
        // struct; it points to this call's parameter and is valid only until the call returns.
        if (EngineAssembliesLoaded())
            InvokeSceneManagerInternal_SceneLoaded::Invoke(&sceneHandle, static_cast<int32_t>(loadMode));
    };
    notifications.sceneUnloaded = [](int32_t sceneHandle) {
        if (EngineAssembliesLoaded())
            InvokeSceneManagerInternal_SceneUnloaded::Invoke(&sceneHandle);
    };
    notifications.activeSceneChanged = [](int32_t previousSceneHandle, int32_t newSceneHandle) {
        // Two Scene values, so two addresses, in the order previous, then new; both are plain
        // integers, and swapping them would compile without a warning.
        if (EngineAssembliesLoaded())
            InvokeSceneManagerInternal_ActiveSceneChanged::Invoke(&previousSceneHandle, &newSceneHandle);
    };
    notifications.runLoadMethodsAfterSceneLoad = &RunLoadMethodsAfterSceneLoad;
    return notifications;
}

void SendReapplyDrivenProperties(RectTransform& rectTransform)
{
    // The managed side needs an object to receive, so one is created here for a RectTransform that
    // scripts have not touched before.
    if (EngineAssembliesLoaded())
        InvokeRectTransformSendReapplyDrivenProperties::Invoke(GetOrCreateManagedObject(&rectTransform));
}

// The liveness walk of the unused-asset collection: every engine object's script object
// (the filter is the engine's managed Object class) that scripts can reach. The runtime stops
// and restarts the managed world itself; nothing is needed around it.
struct LivenessWalk
{
    // The caller's callback and its argument. They are kept together because the runtime passes
    // its own callback just one user pointer, which is the walk itself.
    ScriptingRuntimeHooks::LivenessReport report;
    void* userData;
    // The runtime's side of the walk, filled in after the other two fields; the steps from the
    // roots, from the statics and the end all work on it.
    MonoLivenessState* state;
};

void ReportLiveScriptObjects(MonoObject** objects, int32_t count, void* userData)
{
    // Unwraps the walk so that the caller sees its own argument again: for a batch of 3 objects,
    // report gets the same array, the count 3 and the userData given to BeginLivenessWalk.
    const LivenessWalk* walk = static_cast<const LivenessWalk*>(userData);
    walk->report(reinterpret_cast<void* const*>(objects), count, walk->userData);
}

// Starts a walk and returns it as an opaque pointer. Null means that no walk was started, and the
// three functions below accept that null. A walk that was started belongs to the caller until
// EndLivenessWalk frees it, which has to happen exactly once.
void* BeginLivenessWalk(int32_t expectedObjectCount, ScriptingRuntimeHooks::LivenessReport report, void* userData)
{
    MonoClass* filter = EngineAssembliesLoaded() ? GetEngineClass(kEngineClassObject) : nullptr;
    // Without the class to filter by, or without a callback, the walk could report nothing useful,
    // so it ends before anything is allocated.
    if (filter == nullptr || report == nullptr)
        return nullptr;
    LivenessWalk* walk = MORIX_NEW(LivenessWalk, kMemDefault);
    // The callback and its argument are set before the runtime is given the walk, so
    // ReportLiveScriptObjects finds them whenever it is called.
    walk->report = report;
    walk->userData = userData;
    walk->state = BeginManagedLivenessCalculation(
        filter, expectedObjectCount, &ReportLiveScriptObjects, walk, [] {}, [] {});
    if (walk->state == nullptr)
    {
        // The caller receives null and so has nothing to pass to EndLivenessWalk; the walk has to
        // be freed here.
        MORIX_DELETE(walk, kMemDefault);
        return nullptr;
    }
    return walk;
}

void LivenessWalkFromRoot(void* scriptObject, void* state)
{
    if (state != nullptr)
        ManagedLivenessFromRoot(ManagedObjectFromPointer(scriptObject), static_cast<LivenessWalk*>(state)->state);
}

void LivenessWalkFromStatics(void* state)
{
    if (state != nullptr)
        ManagedLivenessFromStatics(static_cast<LivenessWalk*>(state)->state);
}

void EndLivenessWalk(void* state)
{
    LivenessWalk* walk = static_cast<LivenessWalk*>(state);
    if (walk == nullptr)
        return;
    // The calculation ends before the walk is deleted, because the runtime's state was given the
    // walk as its user pointer.
    EndManagedLivenessCalculation(walk->state);
    MORIX_DELETE(walk, kMemDefault);
}

ScriptingRuntimeHooks MakeObjectHooks()
{
    ScriptingRuntimeHooks hooks;
    hooks.createHandle = &NewManagedObjectHandle;
    hooks.freeHandle = &FreeManagedObjectHandle;
    hooks.getObjectFromHandle = &GetObjectFromHandle;
    hooks.clearNativeObjectPointer = &ClearNativeObjectPointer;
    hooks.raiseException = &RaiseExceptionByClassName;
    hooks.getScriptExecutionOrder = [](const Object* object) {
        const MonoBehaviour* behaviour = ModuleAsBehaviour(object);
        // Objects that are not script components, null included, answer 0, so they rank with
        // scripts of order 0.
        return behaviour != nullptr ? behaviour->GetExecutionOrder() : 0;
    };
    hooks.invokeCompletionEvent = [](void* scriptObject) {
        if (EngineAssembliesLoaded())
            InvokeAsyncOperationInvokeCompletionEvent::Invoke(ManagedObjectFromPointer(scriptObject));
    };
    // The explicit void* return type makes the lambda match the hook, which knows nothing of
    // MonoDomain. Until the runtime is up the answer is null, and the runtime is not called at
    // all.
    hooks.getCurrentDomain = []() -> void* { return IsScriptingRuntimeInitialized() ? GetCurrentManagedDomain() : nullptr; };
    hooks.attachThread = [](void* domain) { AttachThreadToScripting(static_cast<MonoDomain*>(domain)); };
    hooks.detachThread = &DetachThreadFromScripting;
    hooks.collectGarbage = [] {
        // Asks for the highest generation, which makes it a full collection: with a maximum of 1,
        // both generation 0 and generation 1 are collected. A request made before the boot or
        // after the shutdown does nothing.
        if (IsScriptingRuntimeInitialized())
            CollectManagedGarbage(GetManagedGCMaxGeneration());
    };
    hooks.beginLivenessWalk = &BeginLivenessWalk;
    hooks.livenessWalkFromRoot = &LivenessWalkFromRoot;
    hooks.livenessWalkFromStatics = &LivenessWalkFromStatics;
    hooks.endLivenessWalk = &EndLivenessWalk;
    hooks.getInstanceIDOfScriptObject = [](void* scriptObject) {
        return GetInstanceIDOfManagedObject(ManagedObjectFromPointer(scriptObject));
    };
    return hooks;
}

// The object store binds a behaviour it produces to its script class before reading it.
ObjectStoreScriptBinding MakeObjectStoreScriptBinding()
{
    ObjectStoreScriptBinding binding;
    binding.bindBehaviourScript = [](Object* object, InstanceID scriptID, Object* script, void* hookResult) {
        if (MonoBehaviour* behaviour = ModuleAsBehaviour(object))
            behaviour->BindProducedScript(scriptID, script, static_cast<MonoObject*>(hookResult));
    };
    binding.setBehaviourScriptInstanceID = [](Object* object, InstanceID scriptID) {
        if (MonoBehaviour* behaviour = ModuleAsBehaviour(object))
            behaviour->SetProducedScriptInstanceID(scriptID);
    };
    binding.getBehaviourScriptInstanceID = [](const Object* object) {
        const MonoBehaviour* behaviour = ModuleAsBehaviour(object);
        // An object that is not a script component answers 0, the ID that stands for no object.
        return behaviour != nullptr ? behaviour->GetScriptInstanceID() : 0;
    };
    binding.getScriptFullClassName = [](const Object* object, String& name) {
        const MonoScript* script = object != nullptr ? AsScript(*object) : nullptr;
        // On false the caller's name is left as it was; it is written only for a real script.
        if (script == nullptr)
            return false;
        name = script->GetScriptFullClassName();
        return true;
    };
    binding.generateBehaviourTypeTree = [](Object& object, TypeTree& tree, TransferOptionFlags flags) {
        MonoBehaviour* behaviour = ModuleAsBehaviour(&object);
        // A script component is bound before its tree is generated, and a failed binding returns
        // false with the tree untouched. Other objects skip the binding and get their tree
        // directly, so false here concerns script components only.
        if (behaviour != nullptr && !behaviour->BindScriptBeforeRead())
            return false;
        GenerateTypeTree(object, tree, flags);
        return true;
    };
    return binding;
}

// The quit path and the unused-asset collection ask script components through this record.
ScriptComponentServices MakeScriptComponentServices()
{
    ScriptComponentServices services;
    services.notifyBeforeUnload = [](Object& component) {
        if (MonoBehaviour* behaviour = ModuleAsBehaviour(&component))
            behaviour->NotifyBeforeUnload();
    };
    services.getScriptInstanceID = [](const Object& component) {
        const MonoBehaviour* behaviour = ModuleAsBehaviour(&component);
        return behaviour != nullptr ? behaviour->GetScriptInstanceID() : 0;
    };
    services.forEachManagedObject = [](const Object& component, void (*add)(void*, void*), void* userData) {
        // For an object that is not a script component, add is not called at all, which the
        // collection sees as having no managed objects.
        if (const MonoBehaviour* behaviour = ModuleAsBehaviour(&component))
            behaviour->ForEachManagedObject(add, userData);
    };
    services.freeScriptExecutionOrderTable = &FreeScriptExecutionOrderTable;
    return services;
}

// These records live as long as the process and are handed out by address. The removal compares
// those addresses, so installing a copy would defeat it. They are filled during static
// initialization, so the Make functions may take addresses and set lambdas but must not call the
// runtime.
const ScriptingRuntimeHooks s_ObjectHooks = MakeObjectHooks();
const ManagedStringHooks s_StringHooks = {&NewManagedStringFromUTF8};
const NativeStackTraceHooks s_StackTraceHooks = {&DescribeManagedCode, &FreeManagedCodeDescription, &ResolveFrameForNativeTrace};
const ScriptComponentQueryHooks s_ComponentQueryHooks = MakeComponentQueryHooks();
const SceneScriptNotifications s_SceneNotifications = MakeSceneNotifications();
const RectTransformScriptingServices s_RectTransformServices = {&SendReapplyDrivenProperties};
const ObjectStoreScriptBinding s_ObjectStoreScriptBinding = MakeObjectStoreScriptBinding();
const ScriptComponentServices s_ScriptComponentServices = MakeScriptComponentServices();

// What the cameras ask of script components: a behaviour's "OnRenderObject".
void CallOnRenderObjectOfBehaviour(Behaviour& behaviour)
{
    if (MonoBehaviour* scriptComponent = ModuleAsBehaviour(&behaviour))
        scriptComponent->CallOnRenderObject();
}
// The managed static camera callback of the moment, with the camera's managed object; only
// once the engine assemblies are loaded.
void InvokeManagedCameraDelegate(CameraDelegateKind kind, Camera& camera)
{
    // One method stands for all three kinds: a post-render call tests the pre-cull method too. The
    // test comes before the managed camera is created, so no managed object is asked for while the
    // assemblies are missing.
    if (GetEngineMethodIfLoaded(kEngineMethodCameraFireOnPreCull) == nullptr)
        return;
    MonoObject* managed = GetOrCreateManagedObject(&camera);
    if (managed == nullptr)
        return;
    // There is no default case, so a kind outside these three calls nothing.
    switch (kind)
    {
    case kCameraDelegatePreCull:
        InvokeCameraFireOnPreCull::Invoke(managed);
        break;
    case kCameraDelegatePreRender:
        InvokeCameraFireOnPreRender::Invoke(managed);
        break;
    case kCameraDelegatePostRender:
        InvokeCameraFireOnPostRender::Invoke(managed);
        break;
    }
}
const CameraScriptingHooks s_CameraScriptingHooks = {.callOnRenderObject = &CallOnRenderObjectOfBehaviour,
                                                     .invokeCameraDelegate = &InvokeManagedCameraDelegate};

// What the graphics settings ask of the managed side: the running pipeline's release.
void CleanupManagedRenderPipeline()
{
    if (IsScriptingRuntimeInitialized())
        InvokeRenderPipelineManagerCleanupRenderPipeline::Invoke();
}
const GraphicsSettingsScriptingHooks s_GraphicsSettingsScriptingHooks = {.cleanupRenderPipeline = &CleanupManagedRenderPipeline};
const CullingGroupScriptingHooks s_CullingGroupScriptingHooks = {.sendEvents = &SendCullingGroupEventsToScript};

// The managed pipeline gets the asset's object, the cameras' objects and the context's address.
void RunManagedRenderLoop(Object* asset, Camera* const* cameras, size_t count, ScriptableRenderContext& context)
{
    // The class mapped to the native camera type is preferred; the engine's class table is asked
    // only when that mapping has no entry.
    MonoClass* cameraClass = GetManagedClassForNativeType(&Camera::s_TypeRecord);
    if (cameraClass == nullptr)
        cameraClass = GetEngineClass(kEngineClassCamera);
    // The elements are references, hence the pointer size. Two cameras give an array of length 2,
    // and a count of 0 still asks for an array, an empty one; null is passed on only when no class
    // was found or the array was not created.
    MonoArray* array = cameraClass != nullptr ? NewManagedArray(cameraClass, sizeof(void*), uint64_t(count)) : nullptr;
    for (size_t i = 0; array != nullptr && i < count; ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), GetOrCreateManagedObject(cameras[i]));
    // A null asset is passed on as null and does not stop the call.
    MonoObject* managedAsset = asset != nullptr ? GetOrCreateManagedObject(asset) : nullptr;
    // The context crosses over as a bare integer address. It refers to the caller's object, so the
    // managed side may use it only while this call runs.
    InvokeRenderPipelineManagerDoRenderLoop_Internal::Invoke(managedAsset, array, reinterpret_cast<intptr_t>(&context));
}
// A parameterless method of the pipeline asset's class by name; the native object behind what
// it returns. A missing method, a thrown exception (logged) or a result without a live native
// object gives null.
Object* CallPipelineAssetMethod(Object& asset, const char* method)
{
    MonoObject* managed = GetOrCreateManagedObject(&asset);
    if (managed == nullptr)
        return nullptr;
    ManagedMethodCall call;
    call.InitByName(managed, method);
    // The lookup by name can fail, for instance when the asset's class does not define the method,
    // so the method is checked before the call.
    if (call.GetMethod() == nullptr)
        return nullptr;
    // The exception is collected in a local and does not travel further: the native caller sees
    // null, the same as for a method that returned null.
    MonoException* exception = nullptr;
    MonoObject* result = call.InvokeForObject(&exception);
    if (exception != nullptr || result == nullptr)
        return nullptr;
    // The stored pointer has no type, so the cast is right only for a method that returns an
    // engine object; a name whose method returns some other managed type must not be passed here.
    return static_cast<Object*>(GetManagedObjectNativePointer(result));
}
const ScriptablePipelineScriptingHooks s_ScriptablePipelineScriptingHooks = {
    .isRuntimeRunning = []() { return IsScriptingRuntimeInitialized(); },
    .doRenderLoop = &RunManagedRenderLoop,
    .callAssetMethod = &CallPipelineAssetMethod,
};

// The boot's, the shutdown's and the assembly load's calls up into this layer.
void ReleaseScriptComponent(Object& behaviour)
{
    // A script component releases its whole managed instance. Any other object has only its cached
    // script object to forget, and without that it would keep pointing at an object of the old
    // domain.
    if (MonoBehaviour* scriptComponent = ModuleAsBehaviour(&behaviour))
        scriptComponent->ReleaseMonoInstance();
    else
        behaviour.SetCachedScriptObject(nullptr);
}

void RebuildScriptFieldHandlerTables()
{
    // The old tables go first, so none built before the assembly load remains beside the new set.
    DestroyScriptFieldHandlerTables();
    CreateScriptFieldHandlerTables();
}

ScriptingRuntimeSteps MakeRuntimeSteps()
{
    // The boot receives these as pointers, which lets the lower boot code run steps of this layer
    // without depending on it.
    ScriptingRuntimeSteps steps;
    steps.installRuntimeServices = &InstallScriptingRuntimeServices;
    steps.registerBindings = &RegisterAllBindings;
    steps.removeRuntimeServices = &RemoveScriptingRuntimeServices;
    steps.releaseScriptComponent = &ReleaseScriptComponent;
    steps.rebuildScriptFieldHandlerTables = &RebuildScriptFieldHandlerTables;
    return steps;
}

const ScriptingRuntimeSteps s_RuntimeSteps = MakeRuntimeSteps();
} // namespace

// Returns false, after logging, when the runtime could not be started; nothing is thrown. The data
// folder and the boot configuration must be known before the call, since both are read here.
bool StartScriptingRuntime(int argc, char** argv)
{
    // The version is settled before the boot because InitializeRootDomain picks the runtime's
    // version string by it and FindNativePluginForRuntime decides by it how plug-in names are
    // looked up.
    SetScriptingRuntimeVersionFromBootConfig();
    String libraryPath;
    String runtimeFolder;
    GetScriptingRuntimeLibraryPath(libraryPath, runtimeFolder);
    // This one folder serves twice: as the only assembly search path and as the managed folder
    // handed to the boot. A data folder of /game/Data gives /game/Data/Managed.
    const String managedFolder = JoinPaths(GetDataFolder(), String("Managed"));
    dynamic_array<String> searchPaths(kMemString);
    searchPaths.push_back(managedFolder);
    if (InitializeScriptingRuntime(searchPaths, JoinPaths(runtimeFolder, String("/etc")), managedFolder, libraryPath, argc, argv, nullptr,
                                   &s_RuntimeSteps))
        return true;
    LogPrintf("Failed to load mono\n");
    return false;
}

// Reads the exit code that scripts set in System.Environment, by calling the property's getter. It
// has to run before CleanupScriptingRuntime; after that the runtime counts as down and the answer
// is 0, whatever the scripts had set.
int32_t GetScriptsExitCode()
{
    if (!IsScriptingRuntimeInitialized())
        return 0;
    MonoImage* corlib = GetCorlibImage();
    MonoClass* environment = corlib != nullptr ? GetManagedClassFromName(corlib, "System", "Environment") : nullptr;
    if (environment == nullptr)
        return 0;
    // The getter is called through the runtime, so its integer comes back boxed in a managed
    // object and has to be unboxed.
    MonoObject* boxed = CallStaticMethodByName(environment, "get_ExitCode", nullptr);
    const void* value = boxed != nullptr ? UnboxManagedValue(boxed) : nullptr;
    // Starts at 0, so a getter that returned no object counts as a normal exit.
    int32_t code = 0;
    if (value != nullptr)
        std::memcpy(&code, value, sizeof(code));
    return code;
}

// InitializeRootDomain calls this once the domain exists and before it registers the bindings.
// From then on engine systems can reach the adapters, though the engine's assemblies are not
// loaded yet. Running it twice sets the same addresses for the records again. A new record needs a
// line here and its counterpart in RemoveScriptingRuntimeServices.
void InstallScriptingRuntimeServices()
{
    InstallPlayableScriptCalls();
    InstallSpriteAtlasScriptCalls();
    SetScriptingRuntimeHooks(&s_ObjectHooks);
    SetSafetyHandleExceptionHandler(&RaiseFailedSafetyCheck);
    SetManagedStringHooks(&s_StringHooks);
    SetNativeStackTraceHooks(&s_StackTraceHooks);
    SetScriptComponentQueryHooks(&s_ComponentQueryHooks);
    SetSceneScriptNotifications(&s_SceneNotifications);
    SetRectTransformScriptingServices(&s_RectTransformServices);
    SetObjectStoreScriptBinding(&s_ObjectStoreScriptBinding);
    SetScriptComponentServices(&s_ScriptComponentServices);
    SetCameraScriptingHooks(&s_CameraScriptingHooks);
    SetGraphicsSettingsScriptingHooks(&s_GraphicsSettingsScriptingHooks);
    SetCullingGroupScriptingHooks(&s_CullingGroupScriptingHooks);
    SetScriptablePipelineScriptingHooks(&s_ScriptablePipelineScriptingHooks);
}

// CleanupScriptingRuntime calls this right after the runtime's own clean-up, so that engine
// systems stop calling into it. A record is withdrawn only if it is still the installed one; a
// record that other code has put in its place stays.
void RemoveScriptingRuntimeServices()
{
    RemovePlayableScriptCalls();
    RemoveSpriteAtlasScriptCalls();
    if (GetScriptingRuntimeHooks() == &s_ObjectHooks)
        SetScriptingRuntimeHooks(nullptr);
    // The safety check's handler is cleared without such a comparison, so this also removes a
    // handler set by other code in the meantime.
    SetSafetyHandleExceptionHandler(nullptr);
    if (GetManagedStringHooks() == &s_StringHooks)
        SetManagedStringHooks(nullptr);
    if (GetNativeStackTraceHooks() == &s_StackTraceHooks)
        SetNativeStackTraceHooks(nullptr);
    if (GetScriptComponentQueryHooks() == &s_ComponentQueryHooks)
        SetScriptComponentQueryHooks(nullptr);
    if (GetSceneScriptNotifications() == &s_SceneNotifications)
        SetSceneScriptNotifications(nullptr);
    if (GetRectTransformScriptingServices() == &s_RectTransformServices)
        SetRectTransformScriptingServices(nullptr);
    if (GetObjectStoreScriptBinding() == &s_ObjectStoreScriptBinding)
        SetObjectStoreScriptBinding(nullptr);
    if (GetScriptComponentServices() == &s_ScriptComponentServices)
        SetScriptComponentServices(nullptr);
    if (GetCameraScriptingHooks() == &s_CameraScriptingHooks)
        SetCameraScriptingHooks(nullptr);
    if (GetGraphicsSettingsScriptingHooks() == &s_GraphicsSettingsScriptingHooks)
        SetGraphicsSettingsScriptingHooks(nullptr);
    if (GetCullingGroupScriptingHooks() == &s_CullingGroupScriptingHooks)
        SetCullingGroupScriptingHooks(nullptr);
    if (GetScriptablePipelineScriptingHooks() == &s_ScriptablePipelineScriptingHooks)
        SetScriptablePipelineScriptingHooks(nullptr);
}

// Kept apart from the runtime services: neither the root domain's boot nor CleanupScriptingRuntime
// touches the input calls, so they follow the layer's own start-up and clean-up.
void InstallScriptingLayerHooks() { InstallNativeInputManagedCalls(); }

// The counterpart of InstallScriptingLayerHooks; ending the runtime does not do this, so the
// layer's clean-up has to call it itself.
void RemoveScriptingLayerHooks() { RemoveNativeInputManagedCalls(); }
} // namespace morix
