#include "Runtime/Mono/Services/RuntimeInitializeOnLoadManager.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"

namespace morix
{
namespace
{
template<class T>
const T* At(const dynamic_array<T>& array, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < array.size() ? &array[static_cast<size_t>(index)] : nullptr;
}
} // namespace

template<class TransferFunction>
void RuntimeInitializeClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsMorixClass, "m_IsMorixClass");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

MORIX_IMPLEMENT_TYPE_RECORD(RuntimeInitializeOnLoadManager);

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemoryLabel label)
    : GlobalGameManager(label)
    , m_AssemblyNames(kMemManager)
    , m_NamespaceNames(kMemManager)
    , m_ClassInfos(kMemManager)
    , m_ClassMethodInfos(kMemManager)
    , m_BeforeMorixMethodExecutionOrders(kMemManager)
    , m_AfterMorixMethodExecutionOrders(kMemManager)
    , m_BeforeMethodExecutionOrders(kMemManager)
    , m_AfterMethodExecutionOrders(kMemManager)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeMorixMethodExecutionOrders, "m_BeforeMorixMethodExecutionOrders");
    transfer.Transfer(m_AfterMorixMethodExecutionOrders, "m_AfterMorixMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(RuntimeInitializeOnLoadManager);

void RuntimeInitializeOnLoadManager::AwakeFromLoad(AwakeFromLoadMode) {}

void RuntimeInitializeOnLoadManager::RunLoadMethods(bool beforeSceneLoad)
{
    RunCopyOf(beforeSceneLoad ? m_BeforeMorixMethodExecutionOrders : m_AfterMorixMethodExecutionOrders);
    RunCopyOf(beforeSceneLoad ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders);
}

void RuntimeInitializeOnLoadManager::RunCopyOf(const dynamic_array<int32_t>& list)
{
    dynamic_array<int32_t> copy(kMemManager);
    copy.assign(list.begin(), list.end());
    RunMethodList(copy);
}

void RuntimeInitializeOnLoadManager::RunMethodList(const dynamic_array<int32_t>& methodIndices)
{
    for (const int32_t methodIndex : methodIndices)
    {
        // Looked up again for each entry: a method run earlier may have changed the tables.
        const RuntimeInitializeClassMethodInfo* method = At(m_ClassMethodInfos, methodIndex);
        const RuntimeInitializeClassInfo* classInfo = method != nullptr ? At(m_ClassInfos, method->m_ClassIndex) : nullptr;
        const String* assembly = classInfo != nullptr ? At(m_AssemblyNames, classInfo->m_AssemblyNameIndex) : nullptr;
        const String* nameSpace = classInfo != nullptr ? At(m_NamespaceNames, classInfo->m_NamespaceIndex) : nullptr;
        if (assembly == nullptr || nameSpace == nullptr)
            continue;
        const String methodName = method->m_MethodName;
        MonoClass* klass = FindManagedClassInAssembly(assembly->c_str(), nameSpace->c_str(), classInfo->m_ClassName.c_str());
        MonoMethod* managedMethod = klass != nullptr ? SearchManagedMethod(klass, methodName.c_str(), kAnyParameterCount) : nullptr;
        if (managedMethod == nullptr)
            continue;
        ManagedMethodCall call;
        call.InitStatic(managedMethod);
        call.SetInstanceID(0);
        call.InvokeForObject();
    }
}

void RuntimeInitializeOnLoadManager::RegisterSceneHandler()
{
    GetEngineCallbacks().sceneLoadedBeforeAwake.Register(&HandleSceneBeforeAwake);
}

void RuntimeInitializeOnLoadManager::UnregisterSceneHandler()
{
    GetEngineCallbacks().sceneLoadedBeforeAwake.Unregister(&HandleSceneBeforeAwake);
}

void RuntimeInitializeOnLoadManager::HandleSceneBeforeAwake(int32_t, void*, int32_t loadMode)
{
    if (!IsRunOnLoadMode(loadMode))
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
        manager->RunLoadMethods(true);
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotRuntimeInitializeOnLoadManager);
    if (manager == nullptr || !manager->IsDerivedFrom(RuntimeInitializeOnLoadManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<RuntimeInitializeOnLoadManager*>(manager);
}

void RunLoadMethodsAfterSceneLoad()
{
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
        manager->RunLoadMethods(false);
}

void RegisterClass_RuntimeInitializeOnLoadManager()
{
    RegisterClass<RuntimeInitializeOnLoadManager>({.className = "RuntimeInitializeOnLoadManager",
                                                   .classID = 300,
                                                   .base = &GlobalGameManager::s_TypeRecord,
                                                   .initializeClass = &RuntimeInitializeOnLoadManager::RegisterSceneHandler,
                                                   .cleanupClass = &RuntimeInitializeOnLoadManager::UnregisterSceneHandler});
}
MORIX_REGISTER_CORE_CLASS(RuntimeInitializeOnLoadManager);
} // namespace morix
