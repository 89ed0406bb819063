// The whole path a game's data takes, fed by one input: a small data folder, as an archive
// holding a level, its shared assets and the resources file (an input that begins with an
// archive signature), or as those loose files (LoadPathInput.h). Loose files are placed in the
// memory file system; an archive is mounted over the same folder, as the player mounts its
// data archive over the data folder. The first scene is loaded through the scene manager's load operation and the preload
// queue (which awakes its objects), and one frame is rendered on the null device and one on
// the recording device, so the uploads of meshes, textures, shaders and materials run too. The
// scene is then unloaded, what a damaged level left outside its scene destroyed and the unused
// assets collected, so nothing stays for the next input. An input that leaves allocations in the
// job allocator aborts the target: the leak check would not see them, their blocks being held.
//
// Harness check: with MORIX_LOAD_PATH_CHECK=1 every input must load its scene with as many game
// objects as the level's object table lists (at least one), and its frame on the recording
// device must clear a target, or the target aborts; scripts/fuzz runs it so on the sample
// game's own data, before the targets are fuzzed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/SceneLoadOperation.h"
#include "Runtime/Assets/UnloadUnusedAssetsOperation.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Player/FrameRender.h"
#include "Player/PlayerLayer.h"
#include "Player/Tests/Fuzz/LoadPathInput.h"
#include "Tools/TestSupport/RecordingGfxDevice.h"

namespace
{
using namespace morix;

constexpr char kDataFolder[] = "mem:/loadpath";
constexpr char kArchivePrefix[] = "Morix";

MemoryFileSystem* g_Memory = nullptr;
// Both devices live as long as the process: caches of the frame (the sky's buffers, ...) keep
// objects of the device that drew last and release them on it when the other device draws.
NullGfxDevice* g_NullDevice = nullptr;
test::RecordingGfxDevice* g_RecordingDevice = nullptr;
bool g_Check = false;
// The allocator of the jobs' records ("TempJob"), when the memory system has its own for them.
const ThreadsafeLinearAllocator* g_TempJob = nullptr;

String DataPath(size_t file) { return JoinPaths(String(kDataFolder), String(fuzz::kLoadPathFileNames[file])); }

// The game objects the level's table lists, read from the file itself.
size_t ListedGameObjectCount()
{
    size_t count = 0;
    AssetFile* file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
    ResourceImage* images[AssetFile::kResourceImageCount] = {};
    if (file->Open(DataPath(0), images, kAssetFileCacheBlockSize, false, kTransferOptionNone, 0, AssetFile::kWholeFile) ==
        AssetFile::kOpenSuccess)
    {
        for (const ObjectEntry& entry : file->GetObjects())
            count +=
                file->GetTypes()[static_cast<size_t>(entry.typeIndex)].GetClassID() == GameObject::GetStaticTypeRecord()->classID ? 1 : 0;
    }
    file->Release();
    return count;
}

[[noreturn]] void FailCheck(const char* what, size_t value, size_t expected)
{
    std::fprintf(stderr, "load-path check: %s: %zu, expected %zu\n", what, value, expected);
    std::abort();
}

size_t GameObjectCount()
{
    dynamic_array<InstanceID> objects(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(GameObject::GetStaticTypeRecord(), objects, false);
    return objects.size();
}

void CollectUnusedAssets()
{
    if (UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::Create(true))
    {
        GetPreloadQueue().AddOperation(operation);
        GetPreloadQueue().WaitForAllOperations();
        operation->Release();
    }
}

void UseDevice(GfxDevice* device)
{
    SetMainGfxDevice(device);
    SetBackendGfxDevice(device);
}

// The scenes are unloaded and dropped as the player's unload does, so that an input leaves
// nothing of its own for the next one: what one input allocates it frees, and the fuzzer's
// leak check (run whenever an input ends with more blocks than it began with) stays quiet.
void UnloadEveryScene()
{
    SceneManager& scenes = GetSceneManager();
    scenes.AbortPendingSceneLoads();
    dynamic_array<Scene*> listed(kMemTempAlloc);
    listed.assign(scenes.scenes.begin(), scenes.scenes.end());
    for (Scene* scene : listed)
    {
        scene->SetLoadingState(SceneLoadingState::Unloading);
        scenes.UnloadSceneContents(scene);
        scenes.RemoveScene(scene);
    }
}

// The game objects and components that exist, in instance ID order.
dynamic_array<InstanceID> SceneObjectIDs()
{
    dynamic_array<InstanceID> objects(kMemTempAlloc);
    Object::FindAllInstanceIDsOfTypes(objects, GameObject::GetStaticTypeRecord(), Component::GetStaticTypeRecord(), nullptr);
    std::sort(objects.begin(), objects.end());
    return objects;
}

// A damaged level can hold game objects no root reaches and components their game object does
// not list. The scenes' unload leaves those, and the assets they use with them: what the input
// made that is still there is destroyed here, before the unused assets are collected, or every
// later input would run with it in the registry (and each walk of that would take longer).
void DestroyLeftoverSceneObjects(const dynamic_array<InstanceID>& before)
{
    const dynamic_array<InstanceID> left = SceneObjectIDs();
    for (InstanceID instanceID : left)
    {
        if (std::binary_search(before.begin(), before.end(), instanceID))
            continue;
        // A game object takes its components with it: each is looked up again.
        if (Object* object = FindInInstanceIDMap(instanceID, true))
            DestroySceneObjectImmediate(object);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializePlayerLayer);
    g_Check = std::getenv("MORIX_LOAD_PATH_CHECK") != nullptr;
    AllocatorBase* tempJob = GetMemorySystem().GetAllocator(kMemTempJobAlloc);
    if (tempJob != nullptr && std::strcmp(tempJob->GetName(), "ALLOC_TEMP_JOB") == 0)
        g_TempJob = static_cast<const ThreadsafeLinearAllocator*>(tempJob);
    g_Memory = GetVirtualFileSystem()->AcquireMemoryFileSystem();
    if (g_Memory == nullptr)
        return 1;
    if (GetObjectStorePtr() == nullptr)
        CreateObjectStore();
    for (size_t file = 0; file < fuzz::kLoadPathFileCount; ++file)
        GetObjectStore().SetPathRemap(String(fuzz::kLoadPathFileNames[file]), DataPath(file));
    auto* settings = static_cast<BuildSettings*>(
        ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<String> scenePaths(kMemTempAlloc);
    scenePaths.push_back(String("Assets/LoadPath.morix"));
    settings->SetScenes(scenePaths);
    SetGameManagerByIndex(kManagerSlotBuildSettings, settings);
    if (ScreenManagerInstance() == nullptr)
        CreateScreenManager();
    SetBatchMode(false);
    // The recording device makes itself the main and back-end device; the null device draws first.
    g_RecordingDevice = MORIX_NEW(test::RecordingGfxDevice, kMemGfxDevice, GfxDeviceRenderer::Null);
    g_NullDevice = MORIX_NEW(NullGfxDevice, kMemGfxDevice);
    UseDevice(g_NullDevice);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::LoadPathFile files[fuzz::kLoadPathFileCount];
    ArchiveFileSystem* archive = nullptr;
    const size_t prefixLength = sizeof(kArchivePrefix) - 1;
    if (size >= prefixLength && std::memcmp(data, kArchivePrefix, prefixLength) == 0)
    {
        // Borrowed, never written: the archive's memory file only reads.
        archive = MORIX_NEW(ArchiveFileSystem, kMemFile, kMemFile, kDataFolder);
        if (!archive->MountMemoryArchive(const_cast<uint8_t*>(data), size, false) || !GetVirtualFileSystem()->Mount(archive))
        {
            MORIX_DELETE(archive, kMemFile);
            return 0;
        }
    }
    else
    {
        fuzz::SplitLoadPathInput(data, size, files);
        for (size_t file = 0; file < fuzz::kLoadPathFileCount; ++file)
            if (files[file].present)
                g_Memory->CreateFileFromBuffer(DataPath(file).c_str(), const_cast<uint8_t*>(files[file].bytes), files[file].size, false);
    }

    const dynamic_array<InstanceID> sceneObjectsBefore = SceneObjectIDs();
    const uint32_t tempJobLiveBefore = g_TempJob != nullptr ? g_TempJob->GetLiveAllocationCount() : 0;
    const size_t before = g_Check ? GameObjectCount() : 0;
    AsyncOperation* load = GetSceneManager().LoadSceneByNameOrIndex(String(), 0, SceneLoadMode::Single, false);
    bool loaded = false;
    if (load != nullptr)
    {
        GetPreloadQueue().WaitForAllOperations();
        const Scene* scene = static_cast<SceneLoadOperation*>(load)->GetScene();
        loaded = load->IsDone() && scene != nullptr && scene->IsLoaded();
        load->Release();
    }
    if (g_Check)
    {
        const size_t listed = ListedGameObjectCount();
        const size_t count = GameObjectCount() - before;
        if (!loaded)
            FailCheck("the scene did not load; game objects", count, listed);
        if (listed == 0 || count != listed)
            FailCheck("game objects in the loaded scene", count, listed);
        std::fprintf(stderr, "load-path check: the scene loaded with its %zu game objects\n", count);
    }
    if (loaded)
    {
        RenderFrame();
        EndFrameAndPresent();
        UseDevice(g_RecordingDevice);
        g_RecordingDevice->calls.clear();
        RenderFrame();
        EndFrameAndPresent();
        if (g_Check && g_RecordingDevice->Count("Clear") == 0)
            FailCheck("clears on the recording device", 0, 1);
        g_RecordingDevice->calls.clear();
        UseDevice(g_NullDevice);
    }
    UnloadEveryScene();
    DestroyLeftoverSceneObjects(sceneObjectsBefore);
    // The graphs their Animators queued for destruction go as the next frame's director step
    // would take them, with the controller memory their playables hold.
    if (DirectorManager* director = GetDirectorManager())
        director->ProcessPendingCommands();
    CollectUnusedAssets();
    if (archive != nullptr)
    {
        GetVirtualFileSystem()->Unmount(archive);
        MORIX_DELETE(archive, kMemFile);
    }
    for (size_t file = 0; file < fuzz::kLoadPathFileCount; ++file)
        if (files[file].present)
            GetVirtualFileSystem()->Delete(DataPath(file).c_str(), false);
    // A job's record left in the job allocator is a leak the leak check cannot see (the block
    // holding it stays reachable) until the blocks run out; each input must give back its own.
    if (g_TempJob != nullptr && g_TempJob->GetLiveAllocationCount() > tempJobLiveBefore)
        FailCheck("job allocator allocations left by the input", g_TempJob->GetLiveAllocationCount() - tempJobLiveBefore, 0);
    return 0;
}
