/*
 * Implements the script asset that ties stored names to a managed class. Transfer or Init fills in
 * the assembly, namespace and class names; RebuildFromAwake then looks the class up and acquires
 * its script cache. GetScriptClass and GetScriptKind only read that cache, so until an awake has
 * run they answer null and not classified. CleanupBeforeDestroy gives the cache reference back.
 */
#include "Runtime/Mono/Scripts/MonoScript.h"

#include <cstring>

#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"

namespace morix
{
namespace
{
// The flags every stored field of the script carries but the editor flag.
constexpr TransferMetaFlags kScriptFieldFlags = static_cast<TransferMetaFlags>(0x10u);


// Data of version 1 or lower names its assembly by an identifier.
void ConvertLegacyAssemblyIdentifier(String& assemblyName, String& nameSpace)
{
    if (assemblyName == "Morix Engine Special")
    {
        assemblyName = "MorixEngine.dll";
        nameSpace = "MorixEngine";
        return;
    }
    if (assemblyName == "Morix Editor Special")
    {
        assemblyName = "MorixEditor.dll";
        nameSpace = "MorixEditor";
        return;
    }
    // Any other identifier is wrapped, so "CSharp" becomes "Assembly - CSharp.dll", and the
    // namespace stays as it was.
    String converted("Assembly - ");
    converted.Append(assemblyName);
    converted.AppendCString(".dll");
    assemblyName = converted;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(MonoScript);

MonoScript::MonoScript(MemoryLabel label) : TextAsset(label) {}

MonoScript::~MonoScript() = default;

void MonoScript::CleanupBeforeDestroy()
{
    ReleaseScriptCache();
    TextAsset::CleanupBeforeDestroy();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    TextAsset::AwakeFromLoad(awakeMode);
    // With this bit set the rebuild is left out here; AwakeOnLoadingThread is the other way to
    // reach it.
    if ((static_cast<uint32_t>(awakeMode) & 2u) == 0)
        RebuildFromAwake();
}

void MonoScript::AwakeOnLoadingThread()
{
    // Must be open before the class lookup and stay open until the cache is acquired, since this
    // thread may not be attached to the runtime yet.
    ScopedScriptingThreadAttachment attachment;
    RebuildFromAwake();
}

void MonoScript::RebuildFromAwake()
{
    const String& className = GetScriptClassName();
    MonoClass* klass = FindManagedClassByPath(m_AssemblyName.c_str(), m_Namespace.c_str(), className.c_str());
    // Released first: a cache only this script and the registry held is made anew, so an
    // awake re-resolves the class and its methods.
    ReleaseScriptCache();
    m_ScriptCache = AcquireScriptCache(klass, this, m_ExecutionOrder);
}

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache == nullptr)
        return;
    MonoScriptCache* cache = m_ScriptCache;
    // Cleared before the release, so the getters never see a cache that is being given up and a
    // second call does nothing.
    m_ScriptCache = nullptr;
    // The qualifier picks the free function; the plain name would find this method.
    morix::ReleaseScriptCache(cache);
}

MonoClass* MonoScript::GetScriptClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }

int32_t MonoScript::GetScriptKind() const { return m_ScriptCache != nullptr ? m_ScriptCache->kind : kScriptKindNotClassified; }

int32_t MonoScript::GetScriptState() const
{
    const int32_t kind = GetScriptKind();
    // Folds the missing kind into not classified; callers that must tell them apart use
    // GetScriptKind.
    return kind == kScriptKindMissing ? kScriptKindNotClassified : kind;
}

String MonoScript::GetScriptFullClassName() const
{
    // Without a namespace there is no leading dot. "Game" and "Menu" give "Game.Menu", the form
    // FindScriptByClassName splits again.
    if (m_Namespace.empty())
        return String(m_ClassName.c_str(), m_ClassName.length(), m_ClassName.GetLabel());
    String name(m_Namespace.c_str(), m_Namespace.length(), m_Namespace.GetLabel());
    name.push_back('.');
    name.Append(m_ClassName);
    return name;
}

void MonoScript::Init(const String& text, const String& className, const String& nameSpace, const String& assemblyName, bool isEditorScript)
{
    SetScript(text);
    // A caller may pass this script's own fields back in; the address tests here and below avoid
    // assigning a string to itself.
    if (&className != &m_ClassName)
        m_ClassName = className;
    if (&nameSpace != &m_Namespace)
        m_Namespace = nameSpace;
    if (&assemblyName != &m_AssemblyName)
        m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash.Reset();
    // Without a manager the script is still initialised but enters no list, so the manager's finds
    // will not return it.
    if (MonoManager* manager = GetMonoManagerInstance())
        manager->RegisterScript(this);
}

void MonoScript::InitFromClass(MonoClass* klass)
{
    String nestedName(kMemString);
    AppendNestedManagedClassName(klass, nestedName);
    const char* nameSpace = GetManagedClassNamespace(klass);
    const char* image = GetManagedClassImageName(klass);
    // A null namespace or image name becomes an empty text, and the script's own text is empty
    // because the class has no source here.
    Init(String(kMemString), nestedName, String(nameSpace != nullptr ? nameSpace : ""), String(image != nullptr ? image : ""), false);
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The stored form holds the named object's fields, not the text asset's content.
    NamedObject::Transfer(transfer);
    // The order of the calls below is the order of the fields in the stored form, so moving one
    // changes the layout.
    transfer.SetVersion(kMonoScriptVersion);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kScriptFieldFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldFlags);
    // The last byte of the stored form: no padding follows it.
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kMetaFlagHiddenPart);
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Compiled only for readers that follow a type tree. The old identifier is read into
        // m_AssemblyName and converted in place, which may also overwrite the namespace just read.
        if (transfer.IsStoredVersionAtMost(1))
        {
            transfer.Transfer(m_AssemblyName, "m_AssemblyIdentifier");
            ConvertLegacyAssemblyIdentifier(m_AssemblyName, m_Namespace);
        }
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(MonoScript);

void AppendNestedManagedClassName(MonoClass* klass, String& name)
{
    if (klass == nullptr)
        return;
    if (MonoClass* enclosing = GetManagedClassNestingType(klass))
    {
        // Recursing before appending puts the outermost class first: Inner inside Outer gives
        // "Outer/Inner". The text is appended, so the caller starts with an empty name.
        AppendNestedManagedClassName(enclosing, name);
        name.push_back('/');
    }
    name.AppendCString(GetManagedClassName(klass));
}

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    Object* made = ProduceObject(MonoScript::GetStaticTypeRecord(), MonoScript::GetStaticTypeRecord(), 0, kMemBaseObject,
                                 CreationMode::kRegister);
    if (made == nullptr)
        return nullptr;
    MonoScript* script = static_cast<MonoScript*>(made);
    script->Reset();
    // The names must be set before the awake call, because the class is looked up from them.
    script->InitFromClass(klass);
    script->AwakeFromLoad(kAwakeModeClone);
    return script;
}

void RegisterClass_MonoScript()
{
    RegisterClass<MonoScript>(
        {.className = "MonoScript", .classID = 115, .base = &TextAsset::s_TypeRecord, .attributes = kNoFollowClassAttributeList});
}
MORIX_REGISTER_CORE_CLASS(MonoScript);
} // namespace morix
