#pragma once
// An AnimatorController the builder makes: its constant built with the animation module's
// builders, written in the controller's stored form and read back into the object the file gets.
//
// Threads: main thread only.

#include <cstdint>
#include <string>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Constants/ControllerConstant.h"

namespace morix
{
// The stored form of an AnimatorController around a built constant, written with the
// controller's own transfers and read into the object the file gets.
struct StoredAnimatorController
{
    static const char* GetTypeString() { return "AnimatorController"; }

    String name;
    uint32_t controllerSize = 16384;
    ControllerConstant* constant = nullptr;
    LinearBlobAllocator* allocator = nullptr;
    AnimatorController::NameTable names{kMemTempAlloc};
    AnimationClipList clips{kMemTempAlloc};
    StateMachineBehaviourVectorDescription behaviourRanges;
    StateMachineBehaviourList behaviours{kMemTempAlloc};
    bool multiThreaded = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.SetUserData(allocator);
        TransferControllerConstantPair(transfer, controllerSize, constant, *allocator, SIZE_MAX);
        transfer.TransferWithTypeString(names, "m_TOS", "map");
        transfer.Transfer(clips, "m_AnimationClips");
        transfer.Align();
        transfer.Transfer(behaviourRanges, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(behaviours, "m_StateMachineBehaviours");
        transfer.Align();
        transfer.Transfer(multiThreaded, "m_MultiThreadedStateMachine");
        transfer.Align();
    }
};

// Writes a built controller constant with its name table and clip list in the controller's
// stored form and reads it back into a new AnimatorController (the object the file gets).
AnimatorController* ReadBackController(StoredAnimatorController& stored, LinearBlobAllocator& allocator);
// The CRC-32 the controller's constant names its states and parameters by.
uint32_t NameHash(const std::string& name);
} // namespace morix
