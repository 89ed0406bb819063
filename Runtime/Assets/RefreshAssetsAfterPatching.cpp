/*
 * Wakes loaded objects of six asset classes in three steps: the class names are resolved to type
 * records, the instance IDs of matching objects are gathered under the registry lock, and each ID
 * is looked up and awoken after the lock is released.
 */
#include "Runtime/Assets/RefreshAssetsAfterPatching.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
constexpr const char* kRefreshedClassNames[] = {"Renderer", "Material", "LightmapSettings", "GUITexture", "ParticleSystem", "Font"};
} // namespace

void RefreshAssetsAfterPatching()
{
    if (GetTypeRegistryPtr() == nullptr)
        return;
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    for (const char* name : kRefreshedClassNames)
        if (const TypeRecord* type = FindTypeByName(name))
            classes.push_back(type);
    if (classes.empty())
        return;

    // Collected first: an awake may make or destroy objects, which the map walk must not see.
    dynamic_array<InstanceID> refreshed(kMemTempAlloc);
    LockObjectRegistry();
    if (InstanceIDMap* map = GetInstanceIDMap())
    {
        map->ForEach([&](InstanceID instanceID, Object* object) {
            for (const TypeRecord* type : classes)
            {
                if (object->IsDerivedFrom(type))
                {
                    refreshed.push_back(instanceID);
                    // One match is enough: without the break an object deriving from two of the
                    // classes would be collected, and awoken, twice.
                    break;
                }
            }
        });
    }
    UnlockObjectRegistry();
    // An earlier awake may have destroyed a collected object, so each ID is looked up afresh and
    // skipped when null.
    for (InstanceID instanceID : refreshed)
        if (Object* object = FindInInstanceIDMap(instanceID, true))
            object->AwakeFromLoad(kAwakeModeDefault);
}
} // namespace morix
