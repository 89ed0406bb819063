#pragma once
// MonoBehaviour (class 114): the native object behind every script object. On a game object it
// is a script component whose callbacks the frame loop drives; without one it is the native
// half of a scriptable-object asset. It binds one managed instance of one script class (named
// by its "m_Script" reference to a MonoScript) to the object model, holds a counted reference on
// the class's script cache and reads the class's methods from its method table.
//
// The managed instance is the object's script-object handle; "the instance is alive" means it
// exists and its native pointer still names this behaviour. Every call into the script checks
// that, and again after any call that could destroy the behaviour.
//
// Life cycle (the behaviour's flags are never cleared, not even when it is bound anew):
//     read / created      AwakeFromLoad: Awake when the game object is active
//     enabled and active  AddToManager: Awake once, OnEnable, the delayed Main/Start call
//     first frame call    Main then Start, once
//     disabled            RemoveFromManager: OnDisable (only after Awake)
//     destroyed           Deactivate stops the coroutines, WillDestroyComponent: OnDestroy
//
// Threads: main thread; a behaviour produced by the loading thread is bound to its script
// there, attached to the runtime.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/Mono/Behaviours/Coroutine.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"

namespace morix
{
struct MonoScriptCache;
struct MessageData;
struct ObjectGUIState;
class MonoScript;

class MonoBehaviour : public Behaviour
{
public:
    explicit MonoBehaviour(MemoryLabel label);
    ~MonoBehaviour() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Object.
    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // The second reset hook: the script's own parameterless "Reset" outside play mode.
    void ResetDefaults() override;
    bool IsScriptComponent() const override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool HasPerInstanceLayout() const override { return true; }

    // Component and Behaviour.
    uint32_t GetSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation reason) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Three integers handed to the GUI module; 0 without an instance or an OnGUI.
    virtual int32_t DoGUI(int32_t first, int32_t second, int32_t guiState);

    // Script binding. existingInstance is a managed object already made for this behaviour,
    // or null to make one.
    void SetScript(InstanceID scriptID, MonoObject* existingInstance = nullptr);
    void SetScriptByClass(MonoClass* klass, MonoObject* existingInstance = nullptr);
    void RebuildWithClass(MonoClass* classHint, MonoObject* existingInstance);
    void RebuildMonoInstance(MonoClass* classHint, MonoObject* existingInstance, MonoScript* script);
    // The object store's binding of a behaviour it produced, before the behaviour is read.
    void BindProducedScript(InstanceID scriptID, Object* script, MonoObject* existingInstance);
    // The store's first step with a behaviour it produced: the script reference alone.
    void SetProducedScriptInstanceID(InstanceID scriptID) { m_Script = scriptID; }
    // Before the store compares the behaviour's layout with the stored one: a behaviour
    // produced before its script had its class is bound now when the script has one. False
    // while the behaviour names a script whose class cannot be had yet.
    bool BindScriptBeforeRead();
    // A copy made by cloning takes the source's script (or, without one, its class).
    void CopyScriptFrom(const MonoBehaviour& other);
    // Before an assembly reload: the instance leaves the object, the method table and the
    // cache go.
    void ReleaseMonoInstance();
    bool CanAssignScript(InstanceID scriptID) const;
    void WarnIfScriptMissing() const;

    InstanceID GetScriptInstanceID() const { return m_Script; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    MonoClass* GetScriptClass() const;
    int32_t GetScriptKind() const;
    bool IsScriptableObjectScript() const;
    int32_t GetExecutionOrder() const;
    String GetScriptClassName() const;
    String GetScriptFullClassName() const;
    String GetDebugDescription() const;

    // The instance and its liveness. A call that may destroy the behaviour is checked with the
    // instance taken before it: the check reads the managed object only, never this object.
    MonoObject* GetInstance() const;
    bool IsInstanceAlive() const { return IsAlive(GetInstance()); }
    bool IsAlive(MonoObject* instance) const;
    // The method at a position of the method table (a message at kScriptMethodFirstMessage +
    // its index); null without a table or past it.
    MonoMethod* GetMethod(int32_t position) const;
    bool HasMethod(int32_t position) const { return GetMethod(position) != nullptr; }

    // Calls of parameterless methods. CallMethod needs no game object; CallMethodByIndex calls
    // only while the game object is active in the hierarchy. Exceptions are logged with the
    // instance ID.
    bool CallMethod(MonoMethod* method);
    void CallMethodByIndex(int32_t position);
    // Awake once: "__internalAwake", then "Awake"; a throwing Awake disables the behaviour.
    void CallAwake();
    // Main then Start, once.
    void RunStartStep();
    void CallOnRenderObject();
    void CallOnRenderImage(Object* source, Object* destination);
    static void RenderImageFilterCallback(Object* behaviour, Object* source, Object* destination);
    void RegisterImageFilter();
    void DisableScriptableObject();
    // The notice before the behaviour is deleted without being destroyed (at quit, by the
    // unused-asset collection): OnDisable, then OnDisableINTERNAL while the instance lives,
    // once Awake has run (an OnDisable answers an OnEnable).
    void NotifyBeforeUnload();
    // Reset, the second reset hook, then (when asked) AwakeFromLoad with mode 4.
    void ResetAndAwake(bool awake);
    // The delayed call of the one-time Main/Start step (mode 7, time -10).
    static int DelayedStartCall(Object* behaviour, void* userData);

    // Messages and calls by name.
    static void HandleMessage(Object* behaviour, int messageIndex, const MessageData& data);
    static bool CanHandleMessage(Object* behaviour, int messageIndex, const MessageData& data);
    bool CallMethodByName(const char* name);
    MonoMethod* FindMethod(const char* name) const;

    // Coroutines.
    MonoObject* StartCoroutineAuto(MonoObject* enumerator);
    MonoObject* StartCoroutineByName(const char* name, MonoObject* argument);
    Coroutine* StartCoroutineFromResult(MonoMethod* method, MonoObject* result);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(MonoObject* enumerator);
    void StopCoroutineByRecord(Coroutine* record);
    void StopAllCoroutines();
    CoroutineList& GetCoroutines() { return m_Coroutines; }
    // Calls add with each managed object the behaviour holds: its instance, then the
    // enumerator of each running coroutine, oldest first.
    void ForEachManagedObject(void (*add)(void* scriptObject, void* userData), void* userData) const;

    // The audio filter of a script with "OnAudioFilterRead".
    void* GetOrCreateAudioFilterDSP();
    void* GetAudioFilterDSP() const;
    bool HasAudioFilterRead() const { return HasMethod(kScriptMethodOnAudioFilterRead); }
    void SetAudioFilterBypass(bool bypass);

    // The GUI module's access.
    ObjectGUIState& GetOrCreateGUILayoutCache();
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    int32_t GetGUILayoutMode() const { return m_GUILayoutMode; }
    // The display mask the GUI module answered when the behaviour joined (bit d: display d).
    void SetGUILayoutMode(int32_t mask) { m_GUILayoutMode = mask; }

    bool IsAwakeCalled() const { return m_AwakeCalled != 0; }
    bool IsStarted() const { return m_Started != 0; }
    bool IsDestroying() const { return m_Destroying != 0; }
    BehaviourListNode& GetRenderObjectNode() { return m_RenderObjectNode; }
    BehaviourListNode& GetGUINode() { return m_GUINode; }

    // The behaviour whose managed instance is being constructed on this thread, or null.
    static MonoBehaviour* GetBehaviourUnderConstruction();

    static void InitializeClass();
    static void CleanupClass();

private:
    void AddToUpdateLists();
    // The start step, then the method while the instance lives.
    void CallFrameMethod(int32_t position);
    // OnDisable, then OnDisableINTERNAL; false when the instance did not survive.
    bool CallOnDisable(MonoObject* instance);
    void UnlinkListNodes();
    void ReleaseScriptCacheReference();
    // The script the ID names (while reading, without loading it).
    MonoScript* ResolveScript(InstanceID scriptID, bool whileReading) const;
    bool CanAssignScriptObject(const MonoScript* script) const;
    void SetScriptWhileReading(InstanceID scriptID);
    void SetScriptImplementation(InstanceID scriptID, MonoObject* existingInstance, bool whileReading);
    void DetachCoroutines();
    template<class TransferFunction>
    void TransferScriptFields(TransferFunction& transfer);

    InstanceID m_Script = 0;
    String m_Name{kMemString};
    MonoScriptCache* m_ScriptCache = nullptr;
    MonoMethod* const* m_Methods = nullptr;
    size_t m_MethodCount = 0;
    CoroutineList m_Coroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    ObjectGUIState* m_GUILayoutCache = nullptr;
    int32_t m_GUILayoutMode = 1;
    uint8_t m_AwakeCalled = 0;
    uint8_t m_Started = 0;
    uint8_t m_UseGUILayout = 1;
    uint8_t m_Destroying = 0;
    void* m_AudioFilterHandle = nullptr;
};

// The GUI module's control-ID list of one behaviour (or window), made on first use. The module
// owns its meaning: controls find their IDs again from pass to pass by hint and call order, and
// the tab search of each pass is kept beside them.
struct GUIControlRecord
{
    int32_t hint = 0;
    int32_t controlID = 0;
    uint8_t focusable = 0;
    Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};
};
struct ObjectGUIState
{
    // 1: looking for the keyboard control; 2: found it, waiting for the next focusable; 3: done.
    int32_t tabState = 1;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    int32_t firstFocusableEver = -1;
    int32_t lastFocusableEver = -1;
    uint8_t hasKeyboardFocus = 0;
    dynamic_array<GUIControlRecord> records{kMemDynamicArray};
    int32_t readPosition = 0;
};

// The per-class awake order of the awake-order queue: {bucket, default execution order} by
// type index; bucket 18 means none.
int32_t GetTypeAwakeBucket(const TypeRecord* type);
int32_t GetTypeExecutionOrder(const TypeRecord* type);
void SetTypeAwakeOrder(const TypeRecord* type, int32_t bucket, int32_t order);
// 0 for ID 0 or no object; a behaviour's execution order; else its class's default order.
int32_t GetInstanceExecutionOrder(InstanceID instanceID);
int32_t GetExecutionOrderForObject(InstanceID instanceID, const TypeRecord* type);
bool CompareInstancesByExecutionOrder(InstanceID a, InstanceID b);
// At teardown: every class of the awake-order table is back to no bucket and order 0.
void FreeScriptExecutionOrderTable();

// The script set-up of a script component the component-adding path has just attached: the
// script (by its ID) when given, else the class (null warns of the missing script); whether
// the component still exists afterwards, as setting the script runs managed code that may
// destroy it. A null component gives false and sets nothing. Main thread (the instance-ID map
// is read without its lock).
bool SetScriptOfNewComponent(MonoBehaviour* component, MonoClass* klass, MonoScript* script);

// Class 114, concrete. Main thread, before type indices are assigned.
void RegisterClass_MonoBehaviour();
// Registers the enabled-flag binder with the animation module when its interface exists and
// the binder is not registered yet (the module calls it again once it has come up).
void RegisterMonoBehaviourAnimationBinding();
} // namespace morix
