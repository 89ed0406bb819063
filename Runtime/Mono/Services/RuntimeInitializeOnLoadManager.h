#pragma once
// RuntimeInitializeOnLoadManager (class 300, manager slot 18): runs the game's run-on-load
// methods, static methods of managed classes listed with their run order in tables that come
// with the project's global managers. It never builds or reorders them.
//
// The methods run at two moments of the first scene load of a run (load mode 2, and 4, which
// no loader makes): before scene load, once the scene's objects are loaded and its level
// managers taken, before any loaded object is awakened (the scene handler on
// EngineCallbacks::sceneLoadedBeforeAwake); and after scene load, at the end of the scene's
// integration, once its state is loaded (RunLoadMethods(false), reached through the scene
// notifications the runtime installs). At each moment the engine's list runs before the game's,
// each from a copy, so a method that changes the manager does not change the run.
//
// A class or method that cannot be found, and an index outside its array, are skipped without
// a message; an exception a method throws is logged with no object and the list goes on.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
struct RuntimeInitializeClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    String m_ClassName{kMemString};
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsMorixClass = false;

    static constexpr size_t kMinimumStoredBytes = 24;
    static const char* GetTypeString() { return "ClassInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct RuntimeInitializeClassMethodInfo
{
    int32_t m_ClassIndex = 0;
    String m_MethodName{kMemString};
    int32_t m_OrderNumber = 0;

    static constexpr size_t kMinimumStoredBytes = 12;
    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    static constexpr int kSerializedVersion = 1;

    explicit RuntimeInitializeOnLoadManager(MemoryLabel label);
    ~RuntimeInitializeOnLoadManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The loaded tables are used as they are.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    // The engine's list, then the game's, of the moment.
    void RunLoadMethods(bool beforeSceneLoad);
    // Each index in order (copy the list first when a method may change it).
    void RunMethodList(const dynamic_array<int32_t>& methodIndices);

    // The class callbacks: the scene handler in and out of EngineCallbacks::sceneLoadedBeforeAwake.
    static void RegisterSceneHandler();
    static void UnregisterSceneHandler();
    // Runs the before lists for load modes 2 and 4 of the manager in slot 18.
    static void HandleSceneBeforeAwake(int32_t sceneHandle, void* loadData, int32_t loadMode);
    static bool IsRunOnLoadMode(int32_t loadMode) { return loadMode == 2 || loadMode == 4; }

    dynamic_array<String> m_AssemblyNames;
    dynamic_array<String> m_NamespaceNames;
    dynamic_array<RuntimeInitializeClassInfo> m_ClassInfos;
    dynamic_array<RuntimeInitializeClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeMorixMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMorixMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;

private:
    // A copy under "Manager", run, then freed.
    void RunCopyOf(const dynamic_array<int32_t>& list);
};

// The manager in slot 18, or null.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();
// The after-scene-load moment of the manager in slot 18 (nothing without one).
void RunLoadMethodsAfterSceneLoad();

// Class 300, concrete. Main thread, before type indices are assigned.
void RegisterClass_RuntimeInitializeOnLoadManager();
} // namespace morix
