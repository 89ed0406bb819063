/*
 * Fills the global slots of the game-manager table from the data folder's files and keeps them
 * filled. The two start-up functions at the end drive the work: each builds its paths, runs one
 * loading step and prints the failure text that step returned. Loading goes slot by slot: the slot
 * number gives the expected class and the local ID, the object store turns that ID into an object,
 * and the table receives it. The table is the state shared between the steps, so creating missing
 * managers must come after loading, when an empty slot really means that the data had nothing
 * usable.
 */
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/GameObjects/GameManager.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"

namespace morix
{
const char* const kGlobalGameManagersFileName = "globalgamemanagers";
const char* const kGlobalGameManagersAssetsFileName = "globalgamemanagers.assets";

namespace
{
// Start-up itself needs these before the graphics device exists.
constexpr int kPreGraphicsSlots[] = {
    kManagerSlotPlayerSettings,   kManagerSlotInputManager,    kManagerSlotBuildSettings,
    kManagerSlotGraphicsSettings, kManagerSlotQualitySettings, kManagerSlotRuntimeInitializeOnLoadManager,
};
constexpr int64_t kPreloadDataLocalID = 1;

// Local IDs start at 1 while slots start at 0, so slot 0 is read from ID 1 and slot 23 from ID 24.
// The files depend on this mapping: renumbering a slot would make it read another manager's
// object.
int64_t LocalIDOfSlot(int slot) { return static_cast<int64_t>(slot) + 1; }

// Null means that the slot has no class here, and callers test for that before they use the
// result. The index is not range-checked, so a caller must pass a valid slot.
const TypeRecord* ExpectedClassOfSlot(int slot) { return GetManagerContext().managerTypes[slot]; }

// The file's object with the local ID, loaded when it is not in memory; null when the store
// has no such object (or no store exists).
Object* ResolveFileObject(const String& path, int64_t localID)
{
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr)
        return nullptr;
    const InstanceID instanceID = store->InstanceIDForFileObject(path, localID);
    // An instance ID of 0 stands for "no such object", so it is never dereferenced.
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Object::GetStaticTypeRecord()))
        return nullptr;
    return object;
}

String FailedToLoadText(const TypeRecord* expected, int slot)
{
    return FormatString(
        "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor "
        "and platform support versions.",
        expected->className, slot);
}
} // namespace

String LoadPreGraphicsGlobalManagers(const String& managersPath)
{
    // The loop returns at the first failure, so slots earlier in the list stay filled and later
    // ones are not touched. A slot without a class is skipped and does not count as a failure.
    for (int slot : kPreGraphicsSlots)
    {
        const TypeRecord* expected = ExpectedClassOfSlot(slot);
        if (expected == nullptr)
            continue;
        Object* object = ResolveFileObject(managersPath, LocalIDOfSlot(slot));
        SetGameManagerByIndex(slot, object);
        if (object == nullptr || !object->IsDerivedFrom(expected))
            return FailedToLoadText(expected, slot);
    }
    return String();
}

// Unlike the early step, a missing or mismatched manager does not stop this one; the slot is just
// left empty. Only the assets file can make it fail: a missing PreloadData, or an error while
// loading the whole file.
String LoadGlobalManagers(const String& managersPath, const String& assetsPath, uint32_t slotMask)
{
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const TypeRecord* expected = ExpectedClassOfSlot(slot);
        // A slot whose bit is clear keeps whatever it holds. With a mask of 0x5, for example, only
        // slots 0 and 2 are loaded. The highest slot is 23, so the shift stays within the 32 bits
        // of the mask.
        if ((slotMask & (1u << slot)) == 0 || expected == nullptr)
            continue;
        Object* object = ResolveFileObject(managersPath, LocalIDOfSlot(slot));
        if (object != nullptr && !object->IsDerivedFrom(expected))
        {
            // Every user of the slot casts what it finds to the slot's class: an empty slot is
            // the one answer they all handle.
            MORIX_LOG_ERROR_OBJECT(object->GetInstanceID(),
                                   "Failed to load %s (internal index #%i): the stored object is a %s and is not used",
                                   expected->className, slot, object->GetTypeRecord()->className);
            object = nullptr;
        }
        // Null is stored too, so a slot that was selected but not found ends up empty even if it
        // held a manager before.
        SetGameManagerByIndex(slot, object);
    }

    Object* preload = ResolveFileObject(assetsPath, kPreloadDataLocalID);
    if (preload == nullptr || !preload->IsDerivedFrom(PreloadData::GetStaticTypeRecord()))
        return String("PreloadData is missing. It should always be there.");

    // The store must exist by now: ResolveFileObject returns null without one, and that case has
    // already returned above.
    ObjectStore& store = GetObjectStore();
    dynamic_array<InstanceID> preloaded(kMemTempAlloc);
    static_cast<PreloadData*>(preload)->GetAssets(preloaded);
    LoadProgress noProgress;
    // The listed assets are loaded ahead of the rest of the file, in the order the PreloadData
    // gives them, so that they are there when the remaining objects load.
    store.LoadObjects(preloaded.data(), preloaded.size(), &noProgress, false);

    // A true answer from LoadWholeFile is treated as failure here, the reverse of the usual
    // reading of a bool.
    if (store.LoadWholeFile(assetsPath))
        return String("PlayerInitEngineGraphics: Loading game manager assets failed");
    return String();
}

// Works from the table alone: a slot that already holds an object is left as it is, so a second
// call creates nothing for slots the first one filled.
void CreateMissingGlobalManagers()
{
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const TypeRecord* expected = ExpectedClassOfSlot(slot);
        if (expected == nullptr || GetGameManagerByIndexUnchecked(slot) != nullptr)
            continue;
        Object* manager = ProduceObject(expected, expected, 0, kMemBaseObject, CreationMode::kRegister);
        if (manager == nullptr)
        {
            MORIX_LOG_ERROR("Failed to create the missing %s (internal index #%i)", expected->className, slot);
            // One class that cannot be created leaves its own slot empty and does not keep the
            // later slots from being filled.
            continue;
        }
        // A new object has no stored data to read, so Reset supplies its defaults before
        // AwakeFromLoad runs on them. It enters the table last, once it is set up and named.
        manager->Reset();
        manager->AwakeFromLoad(kAwakeModeDefault);
        manager->SetName(expected->className);
        SetGameManagerByIndex(slot, manager);
    }
}

// The warnings need a pass of their own before creation, because afterwards the empty slots can no
// longer be told apart from loaded ones.
void CreateAndReportMissingGlobalManagers()
{
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const TypeRecord* expected = ExpectedClassOfSlot(slot);
        if (expected != nullptr && GetGameManagerByIndexUnchecked(slot) == nullptr)
            MORIX_LOG_WARNING("The game's data has no %s (internal index #%i): it is made with its default settings", expected->className,
                              slot);
    }
    CreateMissingGlobalManagers();
}

void RegisterGlobalGameManager(Object* manager)
{
    if (manager == nullptr || !manager->IsDerivedFrom(GlobalGameManager::GetStaticTypeRecord()))
        return;
    const TypeRecord* type = manager->GetTypeRecord();
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        // Compares for the exact class, whereas loading also accepts derived classes. A manager of
        // a subclass of a slot's class therefore matches no slot here unless the subclass has a
        // slot itself.
        if (ExpectedClassOfSlot(slot) != type)
            continue;
        Object* existing = GetGameManagerByIndexUnchecked(slot);
        // Registering the manager that is already in the slot is not a clash and logs nothing.
        if (existing != nullptr && existing != manager)
            MORIX_LOG_ERROR("GlobalGameManager of type '%s' already exists.", type->className);
        SetGameManagerByIndex(slot, manager);
        return;
    }
}

// Walks the whole table, global slots included, and lets the class test pick out the level
// managers. IDs are added after whatever the output already holds.
void CollectLevelGameManagerIDs(dynamic_array<InstanceID>& output, bool onlyWithContent)
{
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        Object* object = GetGameManagerByIndexUnchecked(slot);
        if (object == nullptr || !object->IsDerivedFrom(LevelGameManager::GetStaticTypeRecord()))
            continue;
        if (onlyWithContent && !static_cast<GameManager*>(object)->HasContent())
            continue;
        output.push_back(object->GetInstanceID());
    }
}

void ValidateLoadedGameManagers()
{
    dynamic_array<Object*> loaded(kMemTempAlloc);
    // Searches the loaded objects, not the table, so it also finds managers that never got a slot
    // or were replaced in one.
    Object::FindAllOfType(GameManager::GetStaticTypeRecord(), loaded, false);
    String report;
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const TypeRecord* expected = ExpectedClassOfSlot(slot);
        if (expected == nullptr)
            continue;
        int count = 0;
        for (Object* object : loaded)
        {
            // Derived classes count as well: one object of the class and one of a subclass give a
            // count of 2 and are reported as multiple.
            if (object->IsDerivedFrom(expected))
                ++count;
        }
        if (count == 0)
            report += FormatString("No managers are loaded of type: %s\n", expected->className);
        else if (count > 1)
            report += FormatString("Multiple managers are loaded of type: %s\n", expected->className);
    }
    if (!report.empty())
        MORIX_LOG_ERROR("%s", report.c_str());
}

bool LoadGlobalManagersWithoutGraphics(const String& dataFolder)
{
    const String managersPath = JoinPaths(dataFolder, String(kGlobalGameManagersFileName));
    // Tested up front so that a missing file gets its own message; otherwise it would show up as a
    // failure to load the first early manager.
    if (!FileExists(managersPath))
    {
        LogPrintf("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    const String failure = LoadPreGraphicsGlobalManagers(managersPath);
    if (!failure.empty())
    {
        LogPrintf("PlayerInitEngineNoGraphics settings: %s\n", failure.c_str());
        return false;
    }
    return true;
}

bool LoadGlobalManagersWithGraphics(const String& dataFolder)
{
    // Loads all slots again, the early ones included, so the table entries of the first step are
    // set a second time.
    const String failure = LoadGlobalManagers(JoinPaths(dataFolder, String(kGlobalGameManagersFileName)),
                                              JoinPaths(dataFolder, String(kGlobalGameManagersAssetsFileName)), kAllGlobalManagerSlots);
    if (!failure.empty())
    {
        LogPrintf("PlayerInitEngineGraphics: %s\n", failure.c_str());
        return false;
    }
    // Every user of a slot may then take its manager for granted.
    CreateAndReportMissingGlobalManagers();
    return true;
}
} // namespace morix
