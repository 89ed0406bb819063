#pragma once
// The root of an animator controller's blob: its layers, state machines, the description of its
// parameter values and their defaults. A layer ties a state machine and one of its motion sets
// to a body-part mask and a skeleton mask of weighted transform paths, a blending mode and a
// default weight.
//
// The owner keeps the root as an ordinary pointer into its LinearBlobAllocator and moves it with
// TransferControllerConstantPair, which also carries the size to reserve for it:
//
//   transfer.SetUserData(&m_Allocator);
//   TransferControllerConstantPair(transfer, m_ControllerSize, m_Controller, m_Allocator, reservationLimit);
//
// A stored blob is outside input: after reading it, the owner runs ValidateControllerConstant
// before anyone sees the root (ControllerConstantValidation.h).
//
// Threads: built while the owner is read, read-only afterwards on any thread.

#include <cstdint>

#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Modules/Animation/Constants/StateMachineConstant.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
// m_LayerBlendingMode.
enum LayerBlendingMode : int32_t
{
    kLayerBlendingOverride = 0,
    kLayerBlendingAdditive = 1,
};

struct LayerConstant
{
    static const char* GetTypeString() { return "LayerConstant"; }

    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    LayerBlendingMode m_LayerBlendingMode = kLayerBlendingOverride;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
        transfer.Transfer(m_Binding, "m_Binding");
        // The stored name keeps the cast it was written with.
        TransferEnumAsInt32(transfer, m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }
};

struct ControllerConstant
{
    static const char* GetTypeString() { return "ControllerConstant"; }

    BlobArray<OffsetPtr<LayerConstant>> m_LayerArray;
    BlobArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LayerArray, "m_LayerArray");
        transfer.Transfer(m_StateMachineArray, "m_StateMachineArray");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    }
};

// The pair "m_ControllerSize" and "m_Controller" of a controller asset, in every kind. A read
// keeps an existing root and gives its arrays fresh storage; without one it reserves the stored
// size in the allocator (at most reservationLimit bytes: the size is only a hint from the data)
// and constructs the root there. A write of an owner without a root writes an empty controller.
// The transfer's user data must already be the allocator.
template<class TransferFunction>
void TransferControllerConstantPair(TransferFunction& transfer, uint32_t& controllerSize, ControllerConstant*& controller,
                                    LinearBlobAllocator& allocator, size_t reservationLimit);
// Reserves min(size, limit) bytes and constructs an empty root there; null when it cannot.
ControllerConstant* CreateControllerConstantRoot(LinearBlobAllocator& allocator, uint32_t size, size_t reservationLimit);

template<class TransferFunction>
void TransferControllerConstantPair(TransferFunction& transfer, uint32_t& controllerSize, ControllerConstant*& controller,
                                    LinearBlobAllocator& allocator, size_t reservationLimit)
{
    transfer.Transfer(controllerSize, "m_ControllerSize");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
    {
        // The description is the same whatever the owner holds.
        ControllerConstant description;
        transfer.TransferWithTypeString(description, "m_Controller", "ControllerConstant");
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        if (controller == nullptr)
            controller = CreateControllerConstantRoot(allocator, controllerSize, reservationLimit);
        if (controller == nullptr)
        {
            if constexpr (TransferFunction::IsReading())
                ReportBlobReadWithoutStorage(transfer.GetCacheReader(), sizeof(ControllerConstant), alignof(ControllerConstant), true);
            else
            {
                // Without storage a writer still stores what an empty controller reads back as.
                ControllerConstant empty;
                transfer.TransferWithTypeString(empty, "m_Controller", "ControllerConstant");
            }
            return;
        }
        transfer.TransferWithTypeString(*controller, "m_Controller", "ControllerConstant");
    }
}
} // namespace morix
