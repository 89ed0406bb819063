#pragma once
// The pose of one hand: twenty finger muscle values, a grab transform and four control values.
// Held twice in every human pose. The record only, as the muscle clips embed it; nothing
// initialises it by itself.
//
// Threads: plain values.

#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
// Five fingers of four muscles each.
constexpr int kHandDoFCount = 20;

// Stored as "HandPose" version 1 (Human/HumanPoseTransfer.cpp).
struct alignas(16) HandPose
{
    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    xform m_GrabX;
    float m_DoFArray[kHandDoFCount];
    // The weight of the controls below over the muscle values.
    float m_Override;
    // Added to the three stretch muscles of every finger.
    float m_CloseOpen;
    // Added to the spread muscle of every finger.
    float m_InOut;
    float m_Grab;
};
} // namespace morix
