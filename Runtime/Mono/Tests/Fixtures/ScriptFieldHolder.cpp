/*
 * Registers a native test object type and gives its objects a managed instance whose fields are
 * transferred straight after the native ones. The class for new holders is read in the
 * constructor, so it has to be set before the registry produces one. Binding replaces the
 * instance, its handle and its cache together, and the destructor releases the last set.
 */
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldHolder.h"

#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
namespace
{
MonoClass* s_ClassForNewHolders = nullptr;

void RegisterScriptFieldHolder()
{
    GetTypeRegistry().RegisterType(MakeClassDesc(&ScriptFieldHolder::s_TypeRecord, &Object::s_TypeRecord, "ScriptFieldHolder",
                                                 kScriptFieldHolderClassID, &ProduceObjectOfClass<ScriptFieldHolder>,
                                                 sizeof(ScriptFieldHolder), false));
}
TestClassRegistration s_Registration(&RegisterScriptFieldHolder);
} // namespace

ScriptFieldHolder::ScriptFieldHolder(MemoryLabel label) : TransferredTestClass(label)
{
    if (s_ClassForNewHolders != nullptr)
        Bind(s_ClassForNewHolders);
}

ScriptFieldHolder::~ScriptFieldHolder()
{
    if (m_Handle != 0)
        g_ScriptingRuntime.mono_gchandle_free(m_Handle);
    ReleaseScriptCache(m_Cache);
}

void ScriptFieldHolder::SetClassForNewHolders(MonoClass* klass) { s_ClassForNewHolders = klass; }

void ScriptFieldHolder::Bind(MonoClass* klass)
{
    // Released before the members are overwritten below, so a second Bind leaks neither the old
    // handle nor the old cache.
    if (m_Handle != 0)
        g_ScriptingRuntime.mono_gchandle_free(m_Handle);
    ReleaseScriptCache(m_Cache);
    m_Class = klass;
    m_Instance = CreateManagedObjectAndConstruct(klass);
    // The 1 asks for a pinned handle: m_Instance is a raw pointer in native memory, so the object
    // must neither move nor be collected.
    m_Handle = g_ScriptingRuntime.mono_gchandle_new(m_Instance, 1);
    m_Cache = NewScriptCacheRecord(klass, 0);
}

template<class TransferFunction>
void ScriptFieldHolder::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Before, "m_Before");
    // A transfer type that TransferScriptObject cannot be called with still compiles and handles
    // m_Before alone.
    if constexpr (requires { TransferScriptObject(transfer, m_Instance, m_Class, m_Cache); })
        TransferScriptObject(transfer, m_Instance, m_Class, m_Cache);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ScriptFieldHolder);
} // namespace morix::test
