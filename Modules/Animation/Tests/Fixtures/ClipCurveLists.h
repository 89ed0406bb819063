/*
 * Carries a clip's curve lists and events through one templated Transfer, so the same field
 * sequence serves whichever transfer type is passed in. FillClipCurveLists supplies small sample
 * contents that exercise every list. The sections go rotation, compressed rotation, euler, float,
 * reference curves, then events, each followed by an alignment.
 */
#pragma once
// The curve lists and events of a stored clip laid out as the clip stores them, without the
// object around them: the fuzz target reads it, the seed writer writes it.

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Clips/ClipCurveTransfers.h"

namespace morix::test
{
// The list types come from AnimationClip, so their elements transfer as the clip's own do.
struct ClipCurveLists
{
    static const char* GetTypeString() { return "ClipCurveLists"; }

    AnimationClip::QuaternionCurves rotations{kMemTempAlloc};
    dynamic_array<CompressedAnimationCurve> compressed{kMemTempAlloc};
    AnimationClip::Vector3Curves euler{kMemTempAlloc};
    AnimationClip::FloatCurves floats{kMemTempAlloc};
    AnimationClip::PPtrCurves pptrs{kMemTempAlloc};
    AnimationClip::Events events{kMemTempAlloc};

    // A binary stream holds no field names, so moving a section or dropping an Align would shift
    // everything read after it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rotations, "m_RotationCurves", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(euler, "m_EulerCurves", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(floats, "m_FloatCurves", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(pptrs, "m_PPtrCurves", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(events, "m_Events", kMetaFlagHiddenPart);
        transfer.Align();
    }
};

// A few curves of every kind, with keys, class IDs known and unknown, a compressed curve and
// two events.
inline void FillClipCurveLists(ClipCurveLists& lists)
{
    QuaternionCurve& rotation = lists.rotations.emplace_back();
    rotation.path = "Root/Hips";
    rotation.curve.AddKey(KeyframeQuaternion(0.0f, Quaternionf(0, 0, 0, 1)));
    // A unit quaternion, as 0.36 + 0.64 = 1: a turn of about 74 degrees around y.
    rotation.curve.AddKey(KeyframeQuaternion(1.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
    // Compression takes the curve as it stands, so both keys must be added first.
    CompressedAnimationCurve::Compress(lists.compressed.emplace_back(), rotation);
    Vector3Curve& euler = lists.euler.emplace_back();
    euler.path = "Root/Hips/Spine";
    euler.curve.AddKey(KeyframeVector3(0.25f, Vector3f(1, 2, 3)));
    euler.curve.AddKey(KeyframeVector3(2.0f, Vector3f(-1, -2, -3)));
    FloatCurve& light = lists.floats.emplace_back();
    light.attribute = "m_Intensity";
    light.path = "Lamp";
    light.curve.AddKey(Keyframe(0.0f, 1.0f));
    light.curve.AddKey(Keyframe(0.5f, 2.0f));
    light.script = 9;
    // Growing the list may move its elements, so the earlier light reference must not be used from
    // here on.
    FloatCurve& unknown = lists.floats.emplace_back();
    unknown.attribute = "m_Weight";
    unknown.classType = FindOrCreateTypeByClassID(987654);
    PPtrCurve& sprites = lists.pptrs.emplace_back();
    sprites.attribute = "m_Sprite";
    sprites.curve.push_back({0.0f, 101});
    sprites.curve.push_back({0.75f, 102});
    sprites.classType = FindOrCreateTypeByClassID(212);
    AnimationEvent& step = lists.events.emplace_back();
    step.time = 0.625f;
    step.functionName = "OnStep";
    step.stringParameter = "left foot";
    step.intParameter = -7;
    // Only the name is set; the other fields keep their defaults, unlike the first event.
    lists.events.emplace_back().functionName = "OnEnd";
}
} // namespace morix::test
