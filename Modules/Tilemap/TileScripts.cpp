/*
 * Calls the script methods of a tile asset for one cell and brings their answers into native form.
 * The four Call functions share one path: PrepareTileCall finds the script object and method,
 * InvokeTileCall passes the cell, the ITilemap object and an optional third argument, and the
 * caller then copies out what the script filled in. They return false, leaving the output data as
 * it was, when there is nothing to call or the script throws. The ITilemap object is shared static
 * state, made on first use, pointed at the current tilemap for every call and dropped through the
 * domain callbacks.
 */
#include "Modules/Tilemap/TileScripts.h"

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Tilemap/TilemapScriptingClasses.h"

namespace morix
{
namespace
{
// The managed structs as the runtime lays them out (sequential fields, references 8 bytes).
struct ManagedTileData
{
    MonoObject* sprite;
    ColorRGBA color;
    Matrix4x4f transform;
    MonoObject* gameObject;
    int32_t flags;
    int32_t colliderType;
};
// Scripts write into this struct by address, so every offset has to match: 8 for the sprite plus
// 16 for the colour is 24, plus 64 for the matrix is 88, plus 8 and two 4-byte integers is 104.
static_assert(offsetof(ManagedTileData, transform) == 24 && offsetof(ManagedTileData, gameObject) == 88 && sizeof(ManagedTileData) == 104,
              "the managed TileData layout");

struct ManagedTileAnimationData
{
    MonoArray* sprites;
    float speed;
    float startTime;
};
static_assert(sizeof(ManagedTileAnimationData) == 16, "the managed TileAnimationData layout");

// The shared ITilemap instance, held by a strong handle while cached.
ManagedObjectHandle s_ITilemap;
// Records that creation was tried, not that it succeeded. It is set before the attempt, so a
// failing CreateInstance is not run again for every tile; ForgetTilemapScriptInstance allows the
// next try.
bool s_ITilemapMade = false;

// Fills the first place of the callback pair. Nothing is needed there because the instance is made
// on demand.
void NoDomainCreatedWork() {}

// Returns null when the class is not there or no instance could be made; InvokeTileCall then
// passes a null argument and still makes the call.
MonoObject* GetITilemapInstance(Tilemap& tilemap)
{
    TilemapScriptingClasses* classes = GetTilemapScriptingClasses();
    MonoClass* klass = classes != nullptr ? classes->iTilemap : nullptr;
    if (klass == nullptr)
        return nullptr;
    if (!s_ITilemapMade)
    {
        s_ITilemapMade = true;
        if (MonoMethod* create = FindMethodInClassHierarchy("CreateInstance", klass, nullptr))
        {
            ManagedMethodCall call;
            call.InitStatic(create);
            if (MonoObject* made = call.InvokeForObject())
                ManagedObjectHandle::AcquireStrong(s_ITilemap, made);
        }
    }
    MonoObject* instance = static_cast<MonoObject*>(ManagedObjectHandle::GetScriptObject(s_ITilemap));
    if (instance == nullptr)
        return nullptr;
    // The tilemap goes into the first field of the class, whatever its name. It is set again on
    // every call because one instance serves all tilemaps.
    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    GetManagedClassFields(klass, fields);
    if (!fields.empty())
    {
        // A reference field takes the object itself.
        SetManagedFieldValue(instance, fields[0], GetOrCreateManagedObject(&tilemap));
    }
    return instance;
}

// Steps 1 and 2 of every call: the asset's script object and the method on its class.
struct PreparedTileCall
{
    MonoObject* target = nullptr;
    MonoMethod* method = nullptr;
};

bool PrepareTileCall(InstanceID asset, const char* methodName, bool searchEveryBase, PreparedTileCall& prepared)
{
    if (asset == 0)
        return false;
    Object* object = DereferenceInstanceID(asset);
    // The check for a script component is what makes the cast to MonoBehaviour below valid.
    if (object == nullptr || !object->IsScriptComponent())
        return false;
    MonoObject* instance = static_cast<MonoBehaviour*>(object)->GetInstance();
    if (instance == nullptr)
        return false;
    // RefreshTile is looked up with no stop class, through the whole hierarchy. The other three
    // methods give tileBase as the class to stop at.
    MonoClass* stopClass = nullptr;
    if (!searchEveryBase)
    {
        const TilemapScriptingClasses* classes = GetTilemapScriptingClasses();
        stopClass = classes != nullptr ? classes->tileBase : nullptr;
    }
    MonoMethod* method = FindMethodInClassHierarchy(methodName, GetClassOfManagedObject(instance), stopClass);
    if (method == nullptr)
        return false;
    // Written only once both parts are known, so a false return leaves the struct untouched.
    prepared.target = instance;
    prepared.method = method;
    return true;
}

// Step 3 and 4: cell, ITilemap, the third argument; an exception logged with the prefix.
bool InvokeTileCall(InstanceID asset, Tilemap& tilemap, const PreparedTileCall& prepared, Vector3Int cell, void* third, bool thirdIsObject,
                    const char* prefix, bool* result)
{
    MonoObject* iTilemap = GetITilemapInstance(tilemap);
    ManagedMethodCall call;
    call.InitInstance(prepared.target, prepared.method);
    call.SetInstanceID(asset);
    // Turned off so that the exception comes back to this function, where it is logged with the
    // prefix that names the method.
    call.SetLogExceptions(false);
    call.Arguments().AddStruct(&cell);
    if (iTilemap != nullptr)
        call.Arguments().AddObject(iTilemap);
    else
        call.Arguments().AddNullObject();
    // A null object is still an argument: StartUp without a spawned object passes three. With
    // thirdIsObject false, null means that there is no third argument, so RefreshTile passes two.
    if (thirdIsObject)
    {
        if (third != nullptr)
            call.Arguments().AddObject(static_cast<MonoObject*>(third));
        else
            call.Arguments().AddNullObject();
    }
    else if (third != nullptr)
    {
        call.Arguments().AddStruct(third);
    }
    MonoException* exception = nullptr;
    const bool answer = call.InvokeForBool(&exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, asset, prefix, true);
        return false;
    }
    if (result != nullptr)
        *result = answer;
    return true;
}
} // namespace

bool CallRefreshTile(InstanceID asset, Tilemap& tilemap, const Vector3Int& cell)
{
    PreparedTileCall prepared;
    if (!PrepareTileCall(asset, "RefreshTile", true, prepared))
        return false;
    return InvokeTileCall(asset, tilemap, prepared, cell, nullptr, false, "Error running RefreshTile for previous Tile", nullptr);
}

bool CallGetTileData(InstanceID asset, Tilemap& tilemap, const Vector3Int& cell, TileData& data)
{
    PreparedTileCall prepared;
    if (!PrepareTileCall(asset, "GetTileData", false, prepared))
        return false;
    // The same starting values as a fresh TileData, so a field that the script leaves alone keeps
    // its default.
    ManagedTileData managed{nullptr, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), Matrix4x4f::Identity(), nullptr, 0, 0};
    if (!InvokeTileCall(asset, tilemap, prepared, cell, &managed, false, "Error running GetTileData for new Tile", nullptr))
        return false;
    data.sprite = GetInstanceIDOfManagedObject(managed.sprite);
    data.color = managed.color;
    data.transform = managed.transform;
    data.gameObject = GetInstanceIDOfManagedObject(managed.gameObject);
    data.flags = managed.flags;
    data.colliderType = managed.colliderType;
    return true;
}

bool CallGetTileAnimationData(InstanceID asset, Tilemap& tilemap, const Vector3Int& cell, TileAnimationFrames& data)
{
    PreparedTileCall prepared;
    if (!PrepareTileCall(asset, "GetTileAnimationData", false, prepared))
        return false;
    ManagedTileAnimationData managed{nullptr, 1.0f, 0.0f};
    bool answer = false;
    // False covers two cases here: the call failed, or the script ran and answered that the tile
    // has no animation.
    if (!InvokeTileCall(asset, tilemap, prepared, cell, &managed, false, "Error running GetTileAnimationData for new Tile", &answer) || !answer)
        return false;
    const int32_t count = ManagedArrayLength(managed.sprites);
    data.sprites.clear();
    data.sprites.reserve(static_cast<size_t>(count > 0 ? count : 0));
    // Keeps one id per frame in the array's order, so frame numbers stay the same on both sides.
    for (int32_t i = 0; i < count; ++i)
        data.sprites.push_back(GetInstanceIDOfManagedObject(ManagedArrayObjectElement(managed.sprites, i)));
    data.speed = managed.speed;
    data.startTime = managed.startTime;
    return true;
}

bool CallStartUp(InstanceID asset, Tilemap& tilemap, const Vector3Int& cell, InstanceID spawned)
{
    PreparedTileCall prepared;
    if (!PrepareTileCall(asset, "StartUp", false, prepared))
        return false;
    // An id of 0 and an id whose object no longer exists both end up as a null argument; StartUp
    // runs either way.
    Object* spawnedObject = spawned != 0 ? DereferenceInstanceID(spawned) : nullptr;
    MonoObject* managedSpawned = spawnedObject != nullptr ? GetOrCreateManagedObject(spawnedObject) : nullptr;
    return InvokeTileCall(asset, tilemap, prepared, cell, managedSpawned, true, "Error running StartUp for Tile.", nullptr);
}

// Both parts belong together: with the flag left set, the released instance would never be made
// again.
void ForgetTilemapScriptInstance()
{
    ManagedObjectHandle::Release(s_ITilemap);
    s_ITilemapMade = false;
}

void RegisterTilemapScriptHooks() { RegisterDomainCallbacks(&NoDomainCreatedWork, &ForgetTilemapScriptInstance); }

void UnregisterTilemapScriptHooks()
{
    // Names the same pair of functions as the registration. The callback no longer runs after
    // this, so the handle is released directly.
    UnregisterDomainCallbacks(&NoDomainCreatedWork, &ForgetTilemapScriptInstance);
    ForgetTilemapScriptInstance();
}
} // namespace morix
