/*
 * Builds and destroys a controller around a single motion: one blend tree in one state, one state
 * machine and one layer, with its own values and defaults. Creation runs from the tree upwards,
 * since each piece is made from pointers to earlier ones; destruction first collects those
 * pointers from the finished controller. Both meet in DestroyParts, which also clears up a
 * creation that stopped halfway. The allocator that built a controller must also be the one passed
 * to destroy it.
 */
#include "Modules/Animation/Controllers/SingleMotionController.h"

#include <cstring>

#include "Modules/Animation/Clips/Motion.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Values/StringToHash.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace
{
// The pieces of a single-motion controller, destroyed in their fixed order.
struct SingleMotionParts
{
    BlendTreeConstant* tree = nullptr;
    StateConstant* state = nullptr;
    StateMachineConstant* machine = nullptr;
    LayerConstant* layer = nullptr;
    ValueArray* defaults = nullptr;
    ValueArrayConstant* values = nullptr;
    ControllerConstant* controller = nullptr;
};

// All pointers are gathered beforehand, so finding the next piece never goes through one already
// freed. After a failed creation the pieces not reached are null, so the functions called here
// have to accept null.
void DestroyParts(SingleMotionParts& parts, BlobAllocator& allocator)
{
    DestroyBlendTreeConstant(parts.tree, allocator);
    DestroyStateConstant(parts.state, allocator);
    DestroyStateMachineConstant(parts.machine, allocator);
    DestroyLayerConstant(parts.layer, allocator);
    ValueArrayFree(parts.defaults, allocator);
    ValueArrayConstantFree(parts.values, allocator);
    DestroyControllerConstant(parts.controller, allocator);
}
} // namespace

ControllerConstant* CreateSingleMotionController(const Motion& motion, const ValueArrayConstant& values, const ValueArray* defaultValues,
                                                 BlobAllocator& allocator)
{
    const char* name = motion.GetName();
    // strlen may not be given null, so a missing name becomes length 0.
    return CreateSingleMotionController(name, name != nullptr ? std::strlen(name) : 0, values, defaultValues, allocator);
}

ControllerConstant* CreateSingleMotionController(const char* name, size_t nameLength, const ValueArrayConstant& values,
                                                 const ValueArray* defaultValues, BlobAllocator& allocator)
{
    // A null or empty name gives the id 0 without calling StringToHash.
    const uint32_t hash = name != nullptr && nameLength != 0 ? StringToHash(name, nameLength) : 0;
    SingleMotionParts parts;
    parts.tree = CreateSingleClipBlendTree(0, allocator);
    if (parts.tree != nullptr)
    {
        StateConstant settings;
        // The name, path and full path ids all take the same hash, so the state answers to the
        // motion's bare name under each of them.
        settings.m_NameID = hash;
        settings.m_PathID = hash;
        settings.m_FullPathID = hash;
        settings.m_TagID = 0;
        settings.m_Speed = 1.0f;
        settings.m_CycleOffset = 0.0f;
        settings.m_IKOnFeet = true;
        settings.m_WriteDefaultValues = true;
        settings.m_Loop = true;
        settings.m_Mirror = false;
        parts.state = CreateStateConstant(0, nullptr, 1, &parts.tree, settings, allocator);
    }
    // Each step runs only if the one before it succeeded, so a single test at the end covers them
    // all. If the machine cannot be made, for example, layer, values, defaults and controller stay
    // null, and only the tree and the state are given back.
    if (parts.state != nullptr)
        parts.machine = CreateStateMachineConstant(1, &parts.state, 0, nullptr, 0, nullptr, 0, 1, allocator);
    if (parts.machine != nullptr)
        parts.layer = CreateLayerConstant(0, 0, allocator);
    if (parts.layer != nullptr)
    {
        parts.layer->m_BodyMask = HumanPoseMaskFull();
        // The controller gets a copy because DestroySingleMotionController frees its values; the
        // caller keeps its own array.
        parts.values = ValueArrayConstantCopy(values, allocator);
    }
    if (parts.values != nullptr)
        parts.defaults = ValueArrayAlloc(*parts.values, allocator);
    if (parts.defaults != nullptr)
    {
        // Without default values from the caller, the array keeps what ValueArrayAlloc put there.
        if (defaultValues != nullptr)
            ValueArrayCopy(*defaultValues, *parts.defaults);
        parts.controller = CreateControllerConstant(1, &parts.layer, 1, &parts.machine, parts.values, parts.defaults, allocator);
    }
    if (parts.controller == nullptr)
    {
        DestroyParts(parts, allocator);
        return nullptr;
    }
    return parts.controller;
}

void DestroySingleMotionController(ControllerConstant* controller, BlobAllocator& allocator)
{
    if (controller == nullptr)
        return;
    SingleMotionParts parts;
    parts.controller = controller;
    if (controller->m_StateMachineArray.size() != 0)
        parts.machine = controller->m_StateMachineArray[0].Get();
    // Every array is tested for being empty before its first element is read, and a missing piece
    // leaves those below it null.
    if (parts.machine != nullptr && parts.machine->m_StateConstantArray.size() != 0)
        parts.state = parts.machine->m_StateConstantArray[0].Get();
    if (parts.state != nullptr && parts.state->m_BlendTreeConstantArray.size() != 0)
        parts.tree = parts.state->m_BlendTreeConstantArray[0].Get();
    if (controller->m_LayerArray.size() != 0)
        parts.layer = controller->m_LayerArray[0].Get();
    parts.defaults = controller->m_DefaultValues.Get();
    parts.values = controller->m_Values.Get();
    DestroyParts(parts, allocator);
}
} // namespace morix
