// MonoBehaviour: the class, its names, the binding of a script and the transfers. The life
// cycle is in MonoBehaviourLifecycle.cpp, the calls by name and by message in
// MonoBehaviourCalls.cpp, the coroutines in MonoBehaviourCoroutines.cpp.

#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"

namespace morix
{
namespace
{
// Set by RebuildMonoInstance around the managed constructor. It is kept per thread because a
// loading thread can bind scripts while the main thread constructs a behaviour of its own.
thread_local MonoBehaviour* t_BehaviourUnderConstruction = nullptr;

// The parts of the script reference: hidden and not animatable.
constexpr TransferMetaFlags kScriptReferencePartFlags = kMetaFlagHiddenPart | kMetaFlagNotAnimatable;

// "m_Script" as it is stored: {file index, path ID}, converted from and to the instance ID as
// every object reference is.
struct ScriptReference
{
    InstanceID instanceID = 0;

    static const char* GetTypeString() { return "PPtr<MonoScript>"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The binary and type-tree kinds listed here handle the reference as its separate parts,
        // with the hidden and not-animatable flags on them; the remaining kinds take it as one
        // reference.
        if constexpr (kIsBinaryReadKind<TransferFunction> || kIsBinaryWriteKind<TransferFunction> ||
                      kIsTypeTreeBuildKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
            TransferObjectReferenceParts(transfer, instanceID, kScriptReferencePartFlags, MonoScript::GetStaticTypeRecord());
        else
            TransferObjectReference(transfer, instanceID, MonoScript::GetStaticTypeRecord());
    }
};

// Lets the animation module drive "m_Enabled".
class EnabledAnimationBinding final : public PropertyBinder
{
public:
    float GetFloatValue(const BoundProperty& bound) override
    {
        const MonoBehaviour* behaviour = AsBehaviour(bound.target);
        return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
    }

    void SetFloatValue(const BoundProperty& bound, float value) override
    {
        // The flag travels as a float, so a written value counts as enabled only outside the band
        // from -0.001 to 0.001: 0.0005 disables, 0.5 and -1 enable. A value that is merely close
        // to zero therefore still means off.
        if (MonoBehaviour* behaviour = AsBehaviour(bound.target))
            behaviour->SetEnabled(value > 0.001f || value < -0.001f);
    }

    void SetPPtrValue(const BoundProperty&, InstanceID) override {}
    InstanceID GetPPtrValue(const BoundProperty&) override { return 0; }

    bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding&) override
    {
        // Claims the name only as a plain value. Asked for as an object reference it is declined,
        // which is why the two PPtr functions above can be empty.
        return !isObjectReference && attribute == "m_Enabled";
    }

    const TypeRecord* BindValue(Object&, const GenericBinding&, BoundProperty&) override { return &pseudo_types::kBool; }
    String SerializedPathToAttribute(Object&, const String&) override { return String(); }
    String BoundPropertyToSerializedPath(const BoundProperty&) override { return String(); }

private:
    static MonoBehaviour* AsBehaviour(Object* target)
    {
        if (target == nullptr || !target->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
            return nullptr;
        return static_cast<MonoBehaviour*>(target);
    }
};

EnabledAnimationBinding* s_EnabledBinding = nullptr;

void RegisterEnabledAnimationBinding()
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    // Reached from InitializeClass and from RegisterMonoBehaviourAnimationBinding, in whichever
    // order the module comes up. Without the module nothing is allocated, so a later call can
    // still register; once the binder exists, further calls do nothing.
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_EnabledBinding != nullptr)
        return;
    s_EnabledBinding = MORIX_NEW(EnabledAnimationBinding, kMemAnimation);
    animation->RegisterBindingInterface(MonoBehaviour::s_TypeRecord, kBoundPropertyMonoBehaviour, *s_EnabledBinding);
}

MonoScript* AsScript(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(MonoScript::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<MonoScript*>(object);
}

// The script under the ID in the instance-ID map, without loading.
const MonoScript* LoadedScript(InstanceID scriptID) { return scriptID != 0 ? AsScript(FindInInstanceIDMap(scriptID, true)) : nullptr; }

String FullNameOfClass(MonoClass* klass)
{
    // Namespace "Game" and class "Door" give "Game.Door"; a null or empty namespace gives plain
    // "Door", without a leading dot.
    const char* nameSpace = GetManagedClassNamespace(klass);
    if (nameSpace == nullptr || nameSpace[0] == '\0')
        return String(GetManagedClassName(klass));
    String name(nameSpace);
    name.push_back('.');
    name.AppendCString(GetManagedClassName(klass));
    return name;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(MonoBehaviour);

MonoBehaviour::MonoBehaviour(MemoryLabel label)
    : Behaviour(label)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_GUINode(this)
    , m_RenderObjectNode(this)
{
}

MonoBehaviour::~MonoBehaviour()
{
    if (m_GUILayoutCache != nullptr)
    {
        MORIX_DELETE(m_GUILayoutCache, kMemMono);
        m_GUILayoutCache = nullptr;
    }
    DetachCoroutines();
    // The nodes are members of this object, so they must leave their lists before its memory goes;
    // otherwise their neighbours would keep pointing into it.
    UnlinkListNodes();
    // A behaviour deleted without its clean-up still gives its reference back.
    ReleaseScriptCacheReference();
}

MonoBehaviour* MonoBehaviour::GetBehaviourUnderConstruction() { return t_BehaviourUnderConstruction; }

// ---- Names.

const char* MonoBehaviour::GetName() const
{
    // On a game object both name functions work on the game object's name and leave m_Name alone;
    // m_Name counts only for a behaviour without one.
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (m_GameObject != nullptr)
    {
        m_GameObject->SetName(name);
        return;
    }
    const char* text = name != nullptr ? name : "";
    // This compares addresses, not characters: a caller may pass back the pointer GetName
    // returned, and the string is then not assigned from its own buffer.
    if (text != m_Name.c_str())
        m_Name = text;
}

MonoClass* MonoBehaviour::GetScriptClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
int32_t MonoBehaviour::GetScriptKind() const { return m_ScriptCache != nullptr ? m_ScriptCache->kind : kScriptKindNotClassified; }
bool MonoBehaviour::IsScriptableObjectScript() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->kind == kScriptKindScriptableObject;
}
int32_t MonoBehaviour::GetExecutionOrder() const { return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0; }

// The script asset's answer comes first, then the name of the bound class, then the empty string.
// As the asset is only looked up in the map, describing a behaviour never starts a load.
String MonoBehaviour::GetScriptClassName() const
{
    if (const MonoScript* script = LoadedScript(m_Script))
        return script->GetScriptClassName();
    if (MonoClass* klass = GetScriptClass())
        return String(GetManagedClassName(klass));
    return String();
}

String MonoBehaviour::GetScriptFullClassName() const
{
    if (const MonoScript* script = LoadedScript(m_Script))
        return script->GetScriptFullClassName();
    if (MonoClass* klass = GetScriptClass())
        return FullNameOfClass(klass);
    return String();
}

String MonoBehaviour::GetDebugDescription() const
{
    const String className = GetScriptClassName();
    return FormatString("id:%d, script:%s", GetInstanceID(), className.c_str());
}

MonoObject* MonoBehaviour::GetInstance() const
{
    return static_cast<MonoObject*>(ManagedObjectHandle::GetScriptObject(GetScriptObjectHandle()));
}

bool MonoBehaviour::IsAlive(MonoObject* instance) const
{
    return instance != nullptr && GetManagedObjectNativePointer(instance) == static_cast<const void*>(this);
}

void MonoBehaviour::ForEachManagedObject(void (*add)(void* scriptObject, void* userData), void* userData) const
{
    if (MonoObject* instance = GetInstance())
        add(instance, userData);
    // The next pointer is read after add has returned, so add must not remove the node being
    // visited from the coroutine list.
    for (const CoroutineListNode* node = m_Coroutines.First(); node != m_Coroutines.End(); node = node->next)
        if (MonoObject* enumerator = node->coroutine->GetEnumerator())
            add(enumerator, userData);
}

MonoMethod* MonoBehaviour::GetMethod(int32_t position) const
{
    if (m_Methods == nullptr || position < 0 || static_cast<size_t>(position) >= m_MethodCount)
        return nullptr;
    return m_Methods[position];
}

// ---- Script binding.

MonoScript* MonoBehaviour::ResolveScript(InstanceID scriptID, bool whileReading) const
{
    if (scriptID == 0)
        return nullptr;
    // An object already in the map settles the question even when it is not a MonoScript: the
    // answer is then null and no load is tried.
    if (Object* loaded = FindInInstanceIDMap(scriptID, true))
        return AsScript(loaded);
    // A read may not load another object; the script is produced and read with the rest.
    return AsScript(whileReading ? object_store::GetOrProduceObject(scriptID) : DereferenceInstanceID(scriptID));
}

bool MonoBehaviour::CanAssignScript(InstanceID scriptID) const
{
    if (scriptID == 0)
        return true;
    return CanAssignScriptObject(ResolveScript(scriptID, false));
}

bool MonoBehaviour::CanAssignScriptObject(const MonoScript* script) const
{
    // An ID that names no script asset counts as a script without a resolved cache.
    const int32_t kind = script != nullptr ? script->GetScriptKind() : kScriptKindNotClassified;
    // On a game object only scriptable-object scripts are refused. Without one, a behaviour that
    // names no script yet accepts everything; after that its present kind decides, so one bound to
    // a scriptable-object class refuses behaviour scripts, and any other refuses scriptable-object
    // scripts. Kinds that are neither pass here and are judged by IsValidScriptKind when the
    // instance is built.
    if (m_GameObject != nullptr)
        return kind != kScriptKindScriptableObject;
    if (m_Script == 0)
        return true;
    if (m_ScriptCache != nullptr && m_ScriptCache->kind == kScriptKindScriptableObject)
        return kind != kScriptKindBehaviour;
    return kind != kScriptKindScriptableObject;
}

void MonoBehaviour::SetScript(InstanceID scriptID, MonoObject* existingInstance)
{
    SetScriptImplementation(scriptID, existingInstance, false);
}

void MonoBehaviour::SetScriptWhileReading(InstanceID scriptID) { SetScriptImplementation(scriptID, nullptr, true); }

void MonoBehaviour::SetScriptImplementation(InstanceID scriptID, MonoObject* existingInstance, bool whileReading)
{
    // A behaviour whose binding waits for its script (produced before the script had its
    // class) is bound by the same ID.
    if (scriptID == m_Script && (m_ScriptCache != nullptr || scriptID == 0))
    {
        // The script is unchanged and already bound, or there is none to bind: the managed
        // instance and its field values stay, and only a missing class is reported.
        WarnIfScriptMissing();
        return;
    }
    MonoScript* script = ResolveScript(scriptID, whileReading);
    // An ID whose script cannot be found is stored all the same, so the reference is kept although
    // nothing can be bound to it.
    if (scriptID == 0 || CanAssignScriptObject(script))
        m_Script = scriptID;
    else
    {
        // The script cannot be null here, because a null script counts as not classified and
        // CanAssignScriptObject accepts that kind in every branch. A refusal does not keep the
        // former script either: the ID becomes 0 and the rebuild below runs without a class.
        script->ReleaseScriptCache();
        m_Script = 0;
        script = nullptr;
    }
    // A script that has not resolved its class yet binds it when the behaviour wakes. The
    // store reads the script a behaviour's stored type names ahead of the behaviour, so this
    // is a script the store could not read first.
    if (whileReading && script != nullptr && script->GetScriptKind() == kScriptKindNotClassified)
        return;
    MonoClass* classHint = script != nullptr ? script->GetScriptClass() : nullptr;
    // The rebuild is bracketed by leaving and rejoining the manager, so the old instance is taken
    // out while it still exists and the new one joins once it is bound. A behaviour that was not
    // listed before is not added by a mere change of script.
    const bool listed = IsAddedToManager();
    if (listed)
        RemoveFromManager();
    RebuildMonoInstance(classHint, existingInstance, script);
    if (listed)
        AddToManager();
}

void MonoBehaviour::SetScriptByClass(MonoClass* klass, MonoObject* existingInstance)
{
    if (klass == nullptr)
    {
        WarnIfScriptMissing();
        return;
    }
    MonoManager* manager = GetMonoManagerInstance();
    // A class that has a script asset is bound through SetScript, so that m_Script names the
    // asset. A class without one goes straight to the rebuild and m_Script stays as it is.
    MonoScript* script = manager != nullptr ? manager->FindScriptForClass(klass) : nullptr;
    if (script == nullptr)
    {
        RebuildWithClass(klass, existingInstance);
        return;
    }
    const int32_t kind = script->GetScriptKind();
    const char* className = GetManagedClassName(klass);
    if (kind == kScriptKindAbstract)
        MORIX_LOG_ERROR("Can not create instance of abstract class '%s'.", className);
    else if (kind == kScriptKindBehaviour || kind == kScriptKindScriptableObject)
    {
        if (script->GetScriptClass() != nullptr)
        {
            SetScript(script->GetInstanceID(), existingInstance);
            return;
        }
        MORIX_LOG_ERROR("Instance of %s couldn't be created. All script needs to successfully compile first!", className);
    }
    else
        MORIX_LOG_ERROR("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className);
    // The three error cases arrive here too: the earlier instance is dropped all the same, and the
    // kind check in RebuildMonoInstance decides whether a new one is made.
    RebuildWithClass(klass, existingInstance);
}

void MonoBehaviour::RebuildWithClass(MonoClass* classHint, MonoObject* existingInstance)
{
    const bool listed = IsAddedToManager();
    if (listed)
        RemoveFromManager();
    // The script that m_Script names takes precedence: when it resolves, its class and execution
    // order are used, and classHint counts only when it does not.
    RebuildMonoInstance(classHint, existingInstance, ResolveScript(m_Script, false));
    if (listed)
        AddToManager();
}

// Drops the old binding, acquires the cache of the new class, and then binds or constructs the
// instance. It can end with no cache at all, with a cache of an unusable kind but neither method
// table nor instance, or with cache and table and, unless construction failed, an instance. It
// does not touch the manager's lists, so a caller whose behaviour may be listed has to take it off
// first, as SetScriptImplementation and RebuildWithClass do.
void MonoBehaviour::RebuildMonoInstance(MonoClass* classHint, MonoObject* existingInstance, MonoScript* script)
{
    if (GetScriptObjectHandle().HasHandle())
        SetCachedScriptObject(nullptr);
    // m_Methods points into the cache's own array, so it is cleared before the reference that
    // keeps the cache is given back.
    m_Methods = nullptr;
    m_MethodCount = 0;
    ReleaseScriptCacheReference();

    // Acquiring the cache and creating the instance both use the runtime, and a loading thread can
    // come this way; the attachment lasts until whichever return is taken.
    ScopedScriptingThreadAttachment attachment;
    m_ScriptCache = script != nullptr ? AcquireScriptCache(script->GetScriptClass(), this, script->GetExecutionOrder())
                                      : AcquireScriptCache(classHint, this, 0);
    if (m_ScriptCache == nullptr)
        return;
    const ScriptCacheKind kind = m_ScriptCache->kind;
    if (!IsValidScriptKind(kind))
    {
        // The cache is kept although its kind is unusable, so the class and kind can still be
        // asked for. With no method table set, GetMethod answers null for each position and no
        // callback is found.
        if (IsPlayModeActive())
        {
            const String className = GetScriptFullClassName();
            const String message = FormatScriptKindMessage(kind, className.c_str());
            PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeWarning, GetInstanceID());
        }
        return;
    }
    // Borrowed, not copied: the pointer holds as long as this behaviour keeps its reference and
    // the cache's method array is not reallocated.
    m_Methods = m_ScriptCache->methods.data();
    m_MethodCount = m_ScriptCache->methods.size();
    if (existingInstance != nullptr)
    {
        // The managed object has already been made, so it is only tied to this behaviour and no
        // constructor is started here.
        BindManagedWrapper(existingInstance, this);
        return;
    }
    // The former value is saved and put back, not simply cleared, because a constructor may create
    // another behaviour whose rebuild runs nested on this thread. When A's constructor makes B,
    // the variable goes null, A, B, A, null; clearing it after B would leave the rest of A's
    // constructor without its behaviour.
    MonoBehaviour* previous = t_BehaviourUnderConstruction;
    t_BehaviourUnderConstruction = this;
    MonoException* exception = nullptr;
    MonoObject* instance = NewManagedWrapperWithDefaultConstructor(m_ScriptCache->klass, this, exception);
    t_BehaviourUnderConstruction = previous;
    // An exception does not end the method: it is logged by itself, and the warning below depends
    // only on whether an instance came back.
    if (exception != nullptr)
        LogManagedException(exception, GetInstanceID(), nullptr, true);
    if (instance == nullptr && IsPlayModeActive())
    {
        const String className = GetScriptFullClassName();
        const String message = FormatString("The script behaviour '%s' could not be instantiated!", className.c_str());
        PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeWarning, GetInstanceID());
    }
}

void MonoBehaviour::BindProducedScript(InstanceID scriptID, Object* script, MonoObject* existingInstance)
{
    // Unlike SetScript, this stores the ID without asking CanAssignScriptObject and without
    // leaving the manager, as it serves an object that has only just been produced.
    m_Script = scriptID;
    MonoScript* monoScript = AsScript(script);
    // A script not read yet has no class (the behaviour was produced as another object's
    // reference): the store reads the script before this behaviour, whose read binds it then.
    if (monoScript == nullptr || monoScript->GetScriptKind() == kScriptKindNotClassified)
        return;
    RebuildMonoInstance(monoScript->GetScriptClass(), existingInstance, monoScript);
}

bool MonoBehaviour::BindScriptBeforeRead()
{
    // A behaviour that names no script has no script fields to wait for, so it counts as ready.
    if (m_Script == 0)
        return true;
    // Passing the ID it already has is not a no-op: the shortcut for an unchanged ID also requires
    // a cache, which is missing here, so the binding is really tried again.
    if (m_ScriptCache == nullptr)
        SetScriptWhileReading(m_Script);
    return m_ScriptCache != nullptr && m_ScriptCache->klass != nullptr && GetInstance() != nullptr;
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& other)
{
    // The ID is taken over only when it resolves to a script. Otherwise the copy is bound to the
    // source's class directly, so a source whose asset is gone can still be cloned; if the source
    // has no class either, SetScriptByClass receives null and does no more than warn.
    if (other.m_Script != 0 && ResolveScript(other.m_Script, false) != nullptr)
        SetScript(other.m_Script, nullptr);
    else
        SetScriptByClass(other.GetScriptClass(), nullptr);
}

// m_Script is left as it is. With the cache gone, setting the same ID again after the reload
// passes the unchanged-ID shortcut and builds a new instance.
void MonoBehaviour::ReleaseMonoInstance()
{
    if (GetScriptObjectHandle().HasHandle())
        SetCachedScriptObject(nullptr);
    m_Methods = nullptr;
    m_MethodCount = 0;
    ReleaseScriptCacheReference();
}

void MonoBehaviour::ReleaseScriptCacheReference()
{
    if (m_ScriptCache == nullptr)
        return;
    // The member is cleared before the release, so code reached from ReleaseScriptCache no longer
    // sees the cache here. Together with the null check this gives the reference back once, even
    // when the destructor follows an explicit release.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    ReleaseScriptCache(cache);
}

void MonoBehaviour::WarnIfScriptMissing() const
{
    if (!IsPlayModeActive() || (m_ScriptCache != nullptr && m_ScriptCache->klass != nullptr))
        return;
    const char* gameObjectName = m_GameObject != nullptr ? m_GameObject->GetName() : "<null>";
    const String message = FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!", gameObjectName);
    PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeWarning, GetInstanceID());
}

// ---- Transfers.

template<class TransferFunction>
void MonoBehaviour::TransferScriptFields(TransferFunction& transfer)
{
    // Only these kinds reach into the managed instance; for the others the body is empty and just
    // the native fields are transferred. Without an instance or a cache the script's fields are
    // skipped as well.
    if constexpr (kIsBinaryWriteKind<TransferFunction> || std::is_same_v<TransferFunction, BinaryReadTransfer> ||
                  kIsTypeTreeBuildKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction> ||
                  kIsReferenceRemapKind<TransferFunction>)
    {
        MonoObject* instance = GetInstance();
        if (instance == nullptr || m_ScriptCache == nullptr)
            return;
        // A loading thread reads the fields into managed memory (strings, arrays): it must be
        // known to the runtime meanwhile.
        ScopedScriptingThreadAttachment attachment;
        // The script's fields lie in the instance: their offsets are taken there.
        if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
            transfer.SetSecondObject(instance, static_cast<size_t>(GetManagedClassInstanceSize(m_ScriptCache->klass)));
        TransferScriptObject(transfer, instance, m_ScriptCache->klass, m_ScriptCache);
    }
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // The ID goes through a local because SetScriptImplementation compares the new ID with
    // m_Script. Read straight into the member, a changed script would look unchanged on a bound
    // behaviour, and the instance of the old class would stay.
    ScriptReference reference{m_Script};
    transfer.Transfer(reference, "m_Script");
    // The string pads itself to 4 bytes.
    transfer.Transfer(m_Name, "m_Name", kMetaFlagHiddenPart);
    // The script has to be bound between the native fields and the script's own, since those are
    // read into the instance made here. Binary and type-tree reads use the variant that loads no
    // other object, a remap acts only in the pass that applies its results, and the other reading
    // kinds set the script in the ordinary way.
    if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
        SetScriptWhileReading(reference.instanceID);
    else if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        if (transfer.IsApplyingResults())
            SetScript(reference.instanceID, nullptr);
    }
    else if constexpr (TransferFunction::IsReading())
        SetScript(reference.instanceID, nullptr);
    TransferScriptFields(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(MonoBehaviour);

// ---- The per-class awake order.

namespace
{
TypeAwakeOrderEntry* AwakeOrderEntryOf(const TypeRecord* type)
{
    // The table has a fixed size. A type without an entry, null or with an index past the end,
    // reads as no bucket and order 0, and setting its order is silently ignored.
    if (type == nullptr || type->typeIndex >= kTypeAwakeOrderTableSize)
        return nullptr;
    return &GetTypeAwakeOrderTable()[type->typeIndex];
}

Object* ResolveObject(InstanceID instanceID) { return instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr; }
} // namespace

int32_t GetTypeAwakeBucket(const TypeRecord* type)
{
    const TypeAwakeOrderEntry* entry = AwakeOrderEntryOf(type);
    return entry != nullptr ? entry->bucket : kNoAwakeOrderBucket;
}

int32_t GetTypeExecutionOrder(const TypeRecord* type)
{
    const TypeAwakeOrderEntry* entry = AwakeOrderEntryOf(type);
    return entry != nullptr ? entry->executionOrder : 0;
}

void SetTypeAwakeOrder(const TypeRecord* type, int32_t bucket, int32_t order)
{
    if (TypeAwakeOrderEntry* entry = AwakeOrderEntryOf(type))
        *entry = TypeAwakeOrderEntry{bucket, order};
}

int32_t GetInstanceExecutionOrder(InstanceID instanceID)
{
    Object* object = ResolveObject(instanceID);
    if (object == nullptr)
        return 0;
    if (object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        return static_cast<MonoBehaviour*>(object)->GetExecutionOrder();
    return GetTypeExecutionOrder(object->GetTypeRecord());
}

int32_t GetExecutionOrderForObject(InstanceID instanceID, const TypeRecord* type)
{
    // The fallback is the type passed in, not the object's own, so a class order is found even
    // when the ID resolves to nothing; GetInstanceExecutionOrder answers 0 in that case.
    Object* object = ResolveObject(instanceID);
    if (object != nullptr && object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        return static_cast<MonoBehaviour*>(object)->GetExecutionOrder();
    return GetTypeExecutionOrder(type);
}

// A strict less-than, as sorting requires: -100 comes before 0, while equal orders compare false
// both ways, so only a stable sort keeps their sequence. Both IDs are resolved anew at each
// comparison, which can load an object.
bool CompareInstancesByExecutionOrder(InstanceID a, InstanceID b) { return GetInstanceExecutionOrder(a) < GetInstanceExecutionOrder(b); }

void FreeScriptExecutionOrderTable()
{
    TypeAwakeOrderEntry* entries = GetTypeAwakeOrderTable();
    // The table itself is not freed. Each entry is written out because the value for "no bucket"
    // is not zero, so clearing the memory would not do.
    for (uint32_t typeIndex = 0; typeIndex < kTypeAwakeOrderTableSize; ++typeIndex)
        entries[typeIndex] = TypeAwakeOrderEntry{kNoAwakeOrderBucket, 0};
}

// ---- Registration.

void MonoBehaviour::InitializeClass()
{
    if (MessageHandlerTable* table = GetMessageHandlerTablePtr())
        table->RegisterFallbackHandler(&s_TypeRecord, &MonoBehaviour::HandleMessage, &MonoBehaviour::CanHandleMessage);
    // "customStyles" of GUISkin reads as "m_CustomStyles", "m_EditorClassIdentifier" of
    // MonoBehaviour as "m_ScriptingClassIdentifier".
    RegisterBuiltinFieldRenames("GUISkin");
    RegisterBuiltinFieldRenames("MonoBehaviour");
    RegisterEnabledAnimationBinding();
}

void RegisterMonoBehaviourAnimationBinding() { RegisterEnabledAnimationBinding(); }

void MonoBehaviour::CleanupClass()
{
    if (s_EnabledBinding == nullptr)
        return;
    // The animation module may still hold the binder: it lets go before the binder is freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(MonoBehaviour::s_TypeRecord, kBoundPropertyMonoBehaviour, *s_EnabledBinding);
    MORIX_DELETE(s_EnabledBinding, kMemAnimation);
    // RegisterEnabledAnimationBinding tests this pointer: left dangling, it would block a new
    // registration after the class is initialised again.
    s_EnabledBinding = nullptr;
}

namespace
{
// The class carries one attribute whose type is never registered; the registry only keeps it.
const char kScriptClassAttributeKey = 0;
constexpr ClassAttribute kMonoBehaviourAttributes[] = {{&kScriptClassAttributeKey, nullptr}};
} // namespace

bool SetScriptOfNewComponent(MonoBehaviour* component, MonoClass* klass, MonoScript* script)
{
    if (component == nullptr)
        return false;
    // The ID is taken while the component surely exists. Once the script is set the component may
    // be gone, so everything after that works with the ID and not with the pointer.
    const InstanceID instanceID = component->GetInstanceID();
    if (script != nullptr)
        component->SetScript(script->GetInstanceID(), nullptr);
    else
        component->SetScriptByClass(klass, nullptr);
    if (instanceID == 0)
        return false;
    // Presence in the map is enough; an ID no longer there gets one attempt to load it, and only
    // when that fails does the component count as gone.
    if (FindInInstanceIDMap(instanceID, false) != nullptr)
        return true;
    return LoadObjectByInstanceID(instanceID) != nullptr;
}

void RegisterClass_MonoBehaviour()
{
    RegisterClass<MonoBehaviour>({.className = "MonoBehaviour",
                                  .classID = 114,
                                  .base = &Behaviour::s_TypeRecord,
                                  .attributes = kMonoBehaviourAttributes,
                                  .initializeClass = &MonoBehaviour::InitializeClass,
                                  .cleanupClass = &MonoBehaviour::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(MonoBehaviour);
} // namespace morix
