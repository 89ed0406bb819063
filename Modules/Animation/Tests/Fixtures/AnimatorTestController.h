#pragma once
// A two-state AnimatorController for the Animator's tests and benchmarks: one layer and one
// state machine; state A plays clip 0, state B clip 1, A goes to B on the trigger "Go" over 0.25
// of its length. Built with the controller builders, written in the binary form the asset reads
// (ControllerObjects.h), read into a real object and awakened, so that it builds its clip
// binding table. The caller deletes it (Object::Delete). Used by tests and benchmarks alike.

#include <cstdint>

#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"
#include "Modules/Animation/Tests/Fixtures/ControllerObjects.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix::test
{
constexpr uint32_t kTwoStateTriggerID = 0x60;
// The optional float parameter "Speed" (default 0), under its name's hash (zlib's CRC-32) so
// that scripts reach it by name.
constexpr uint32_t kTwoStateSpeedID = 0xCEE7D1F2u;

// triggerID names the trigger "Go" stands for; withSpeed adds the float "Speed".
inline AnimatorController* MakeTwoStateController(const AnimationClip* clip0, const AnimationClip* clip1, const char* name = "TwoStates",
                                                  uint32_t triggerID = kTwoStateTriggerID, bool withSpeed = false)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    BlendTreeConstant* aTree = CreateSingleClipBlendTree(0, allocator);
    BlendTreeConstant* bTree = CreateSingleClipBlendTree(1, allocator);
    ConditionConstant* condition = CreateConditionConstant(kConditionIf, triggerID, 0.0f, allocator);
    TransitionConstant settings;
    settings.m_TransitionDuration = 0.25f;
    TransitionConstant* toB = CreateTransitionConstant(1, &condition, settings, allocator);
    toB->m_DestinationState = 1;
    StateConstant state;
    StateConstant* states[2] = {CreateStateConstant(1, &toB, 1, &aTree, state, allocator),
                                CreateStateConstant(0, nullptr, 1, &bTree, state, allocator)};
    StateMachineConstant* machine = CreateStateMachineConstant(2, states, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    const uint32_t types[2] = {kTriggerType, kFloatType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, withSpeed ? 2 : 1, allocator);
    values->m_ValueArray[0].m_ID = triggerID;
    if (withSpeed)
        values->m_ValueArray[1].m_ID = kTwoStateSpeedID;
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    ControllerConstant* constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);

    ControllerBlobOwner owner;
    owner.m_ControllerSize = 16384;
    owner.m_Controller = constant;
    dynamic_array<uint8_t> pair(kMemTempAlloc);
    MemoryStreamCacheWriter cache(pair);
    BinaryWriteTransfer transfer(kTransferOptionNone, &owner.m_Allocator);
    transfer.GetCacheWriter().InitWrite(cache);
    owner.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    StoredTables tables;
    tables.names = {{triggerID, "Go"}};
    if (withSpeed)
        tables.names.push_back({kTwoStateSpeedID, "Speed"});
    tables.clips = {clip0 != nullptr ? clip0->GetInstanceID() : 0, clip1 != nullptr ? clip1->GetInstanceID() : 0};
    auto* controller = static_cast<AnimatorController*>(ProduceObject(
        AnimatorController::GetStaticTypeRecord(), AnimatorController::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ReadObject(*controller, ControllerObjectBytes(name, pair, tables));
    controller->AwakeFromLoad(kAwakeModeDefault);
    return controller;
}
} // namespace morix::test
