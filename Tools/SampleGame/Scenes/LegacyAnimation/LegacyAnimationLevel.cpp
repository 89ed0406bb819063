#include <string>
#include <vector>
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Legacy/Animation.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/LegacyAnimation/LegacyAnimationEntry.h"

namespace morix
{
namespace LegacyAnimationLevel
{

// The marker's probe script.
void AddScripts(ListedLevel& level) { level.AddScript("SampleAnimationProbe", "animation probe"); }

// A legacy clip of the marker (ListedLegacyClip): its key tables on the marker's own transform
// (path "": local position and Euler angles) and on the probe's field (class MonoBehaviour, the
// probe's script), its wrap mode, frame rate and events.
AnimationClip* MakeLegacyClip(const ListedLegacyClip& listed, const ListedLegacyAnimation& animation, const MonoScript& probe)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(listed.name.c_str());
    clip->SetLegacy(true);
    clip->SetWrapMode(static_cast<ClipWrapMode>(listed.wrapMode));
    const auto vectorCurve = [](AnimationClip::Vector3Curves& list, const std::vector<ListedVectorKey>& keys) {
        Vector3Curve& curve = AppendClipCurve(list);
        curve.curve.ResizeKeys(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i)
        {
            KeyframeTpl<Vector3f>& key = curve.curve.GetKey(static_cast<int>(i));
            key = KeyframeTpl<Vector3f>(keys[i].time, keys[i].value);
            key.inSlope = keys[i].inSlope;
            key.outSlope = keys[i].outSlope;
        }
        curve.curve.InvalidateCache();
    };
    vectorCurve(clip->GetPositionCurves(), listed.position);
    vectorCurve(clip->GetEulerCurves(), listed.euler);
    FloatCurve& field = AppendClipCurve(clip->GetFloatCurves());
    field.attribute = animation.fieldName.c_str();
    field.classType = MonoBehaviour::GetStaticTypeRecord();
    field.script = probe.GetInstanceID();
    field.curve.ResizeKeys(static_cast<int>(listed.field.size()));
    for (size_t i = 0; i < listed.field.size(); ++i)
    {
        Keyframe& key = field.curve.GetKey(static_cast<int>(i));
        key = Keyframe(listed.field[i].time, listed.field[i].value);
        key.inSlope = listed.field[i].inSlope;
        key.outSlope = listed.field[i].outSlope;
    }
    field.curve.InvalidateCache();
    for (const ListedClipEvent& listedEvent : listed.events)
    {
        AnimationEvent& event = clip->GetEvents().emplace_back();
        event.time = listedEvent.time;
        event.functionName = listedEvent.functionName.c_str();
        event.intParameter = listedEvent.intParameter;
    }
    clip->SetSampleRate(listed.frameRate);
    clip->InvalidateRange();
    return clip;
}

// The marker of a scene's legacy animation: its cube at the first clip's first pose, its
// Animation component playing the first clip automatically (culling type 0) with both clips
// listed, and the probe script configured from the scene; the clips go into the scene's shared
// assets file (at path IDs from 2 on, its preload data listing them), which maps the probe's
// script to the level.
void AddMarker(ListedLevel& level)
{
    const ListedScene& listed = level.listed;
    const ListedLegacyAnimation& animated = *listed.Find<ListedLegacyAnimation>();
    Material* markerMaterial = level.LitMaterial("Marker", animated.markerChecker ? "checker" : "white", animated.markerColor);
    MonoScript& probeScript = *level.ScriptOf("SampleAnimationProbe");
    MapStoredScript(probeScript, level.sharedWriter);
    std::vector<AnimationClip*> clips;
    for (const ListedLegacyClip& entry : animated.clips)
    {
        AnimationClip* clip = MakeLegacyClip(entry, animated, probeScript);
        level.Own(*clip);
        AssetFileObjectOptions at;
        at.pathID = static_cast<int64_t>(2 + clips.size());
        if (level.sharedWriter.AddObject(*clip, at) != at.pathID)
            Fail("cannot add the legacy clip " + entry.name + " of " + listed.name);
        level.writer.MapExternalReference(clip->GetInstanceID(), level.sharedName.c_str(), at.pathID);
        clips.push_back(clip);
        level.preloaded.push_back(clip->GetInstanceID());
    }
    GameObject* marker = level.MakeGameObject(animated.markerName.c_str());
    Transform& transform = level.TransformOf(*marker);
    transform.SetLocalPosition(animated.clips[0].position[0].value);
    transform.SetLocalScale(Vector3f(animated.markerScale, animated.markerScale, animated.markerScale));
    ListedLevel::AddMeshRenderer(*marker, level.meshes.litCube, *markerMaterial, false, false);
    Animation* animation = Make<Animation>();
    marker->AppendComponentPair(animation);
    animation->SetPlayAutomatically(true);
    // The default, always animate, needs no call (its setter would link the component into the
    // animation manager, which the builder has not made).
    if (animated.cullingType != kLegacyCullingAlwaysAnimate)
        animation->SetCullingType(animated.cullingType);
    if (!animated.componentEnabled)
        animation->SetEnabled(false);
    animation->SetDefaultClip(clips[0]->GetInstanceID());
    for (AnimationClip* clip : clips)
        animation->GetClipList().push_back(PPtr<AnimationClip>(clip));
    MonoBehaviour* probe = level.AddBehaviour(*marker, "SampleAnimationProbe", "animation probe");
    std::string stateNames;
    for (const ListedLegacyClip& entry : animated.clips)
        stateNames += (stateNames.empty() ? "" : " ") + entry.name;
    ManagedMethodCall configure = ConfigurationCall("ConfigureAnimationProbe");
    configure.Arguments().AddObject(probe->GetInstance());
    configure.Arguments().AddFloat(animated.fieldInitial);
    configure.Arguments().AddString(listed.name.c_str());
    configure.Arguments().AddString(stateNames.c_str());
    configure.Arguments().AddString(animated.crossFadeClip.c_str());
    configure.Arguments().AddInt(animated.crossFadeFrame);
    configure.Arguments().AddFloat(animated.crossFadeLength);
    RunConfiguration(configure, "ConfigureAnimationProbe");
}

// The driver plays the scene under its capture frame rate.
void Drive(const ListedScene& listed, ListedSceneDriving& driving)
{
    driving.captureFramerate = listed.Find<ListedLegacyAnimation>()->captureFramerate;
    driving.animationProbe = true;
}
} // namespace LegacyAnimationLevel

const SceneKindWriting kLegacyAnimationWriting = {
    .scripts = LegacyAnimationLevel::AddScripts,
    .afterCubes = LegacyAnimationLevel::AddMarker,
    .assembly = "MorixEngine.AnimationModule.dll",
    .driving = LegacyAnimationLevel::Drive,
};
} // namespace morix
