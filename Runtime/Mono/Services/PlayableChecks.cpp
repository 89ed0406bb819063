#include "Runtime/Mono/Services/PlayableChecks.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/CameraPlayable.h"
#include "Runtime/Director/MaterialEffectPlayable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/Director/TexturePlayableOutput.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"

namespace morix
{
namespace
{
constexpr const char kGraphDeletedText[] = "This PlayableGraph is invalid. It may have been deleted.";
constexpr const char kPlayableDeletedText[] = "The playable passed as an argument is invalid. It may have been deleted.";

// The table entry of the class a playable reports; kManagedClassTableEntryCount for none.
ManagedClassTableEntry EntryOf(PlayableManagedClass managedClass)
{
    switch (managedClass)
    {
        case PlayableManagedClass::Playable: return kEngineClassPlayable;
        case PlayableManagedClass::MaterialEffectPlayable: return kEngineClassMaterialEffectPlayable;
        case PlayableManagedClass::TextureMixerPlayable: return kEngineClassTextureMixerPlayable;
        case PlayableManagedClass::PlayableOutput: return kEngineClassPlayableOutput;
        case PlayableManagedClass::TexturePlayableOutput: return kEngineClassTexturePlayableOutput;
        case PlayableManagedClass::CameraPlayable: return kEngineClassCameraPlayable;
        case PlayableManagedClass::ScriptPlayableOutput: return kEngineClassScriptPlayableOutput;
        // The animation module's classes come from its own table.
        case PlayableManagedClass::AnimatorControllerPlayable:
        case PlayableManagedClass::AnimationClipPlayable:
        case PlayableManagedClass::AnimationMixerPlayable:
        case PlayableManagedClass::AnimationLayerMixerPlayable:
        case PlayableManagedClass::AnimationOffsetPlayable:
        case PlayableManagedClass::AnimationMotionXToDeltaPlayable:
        case PlayableManagedClass::AnimationPlayableOutput: break;
        // So do the audio module's.
        case PlayableManagedClass::AudioClipPlayable:
        case PlayableManagedClass::AudioMixerPlayable:
        case PlayableManagedClass::AudioPlayableOutput: break;
        // And the video module's.
        case PlayableManagedClass::VideoClipPlayable: break;
    }
    return kManagedClassTableEntryCount;
}

// The playable behind a handle, after the check that throws for a dead one. A script can put
// any playable's handle into any playable struct: one of another kind is not cast, and the
// accessor answers its neutral value.
Playable* CheckedPlayable(const PlayableHandle& handle)
{
    if (!CheckPlayableValid(handle, false))
        return nullptr;
    return Playable::FromHandle(handle);
}

MaterialEffectPlayable* CheckedMaterialEffect(const PlayableHandle& handle)
{
    Playable* playable = CheckedPlayable(handle);
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::MaterialEffectPlayable
               ? static_cast<MaterialEffectPlayable*>(playable)
               : nullptr;
}

CameraPlayable* CheckedCameraPlayable(const PlayableHandle& handle)
{
    Playable* playable = CheckedPlayable(handle);
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::CameraPlayable ? static_cast<CameraPlayable*>(playable)
                                                                                                      : nullptr;
}

// Whether the playable reports the same managed class as the wanted table entry; false while
// that class is not loaded.
bool ReportsEngineClass(const Playable* playable, ManagedClassTableEntry wantedEntry)
{
    if (playable == nullptr)
        return false;
    const ManagedClassTableEntry entry = EntryOf(playable->GetScriptClass());
    MonoClass* wanted = GetEngineClass(wantedEntry);
    return wanted != nullptr && entry != kManagedClassTableEntryCount && GetEngineClass(entry) == wanted;
}

TexturePlayableOutput* CheckedTextureOutput(const PlayableOutputHandle& handle)
{
    CheckPlayableOutputValid(handle);
    PlayableOutput* output = PlayableOutput::FromHandle(handle);
    return output != nullptr && output->GetScriptClass() == PlayableManagedClass::TexturePlayableOutput
               ? static_cast<TexturePlayableOutput*>(output)
               : nullptr;
}
} // namespace

MonoClass* GetPlayableEngineClass(PlayableManagedClass managedClass)
{
    const ManagedClassTableEntry entry = EntryOf(managedClass);
    return entry != kManagedClassTableEntryCount ? GetEngineClass(entry) : nullptr;
}

bool CheckPlayableGraphValid(const PlayableGraphHandle& graph)
{
    if (graph.version == 0)
        ThrowInvalidOperationException(
            "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.");
    if (graph.node == nullptr)
        ThrowNullReferenceException(
            "This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that they are valid before calling methods on them.");
    if (!PlayableGraph::IsValidHandle(graph))
        ThrowInvalidOperationException(kGraphDeletedText);
    return true;
}

bool CheckPlayableOutputValid(const PlayableOutputHandle& output)
{
    if (output.version == 0)
        ThrowInvalidOperationException(
            "This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method.");
    if (output.node == nullptr)
        ThrowNullReferenceException(
            "This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling methods on them.");
    if (!output.IsValid())
        ThrowInvalidOperationException("This PlayableOutput is invalid. It may have been deleted.");
    return true;
}

bool CheckPlayableValid(const PlayableHandle& playable, bool allowNull)
{
    if (playable.version == 0)
    {
        ThrowArgumentException(
            "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method");
        return false;
    }
    if (playable.node == nullptr)
    {
        if (allowNull)
            return true;
        ThrowArgumentNullException(
            "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.");
    }
    if (!playable.IsValid())
        ThrowInvalidOperationException(kPlayableDeletedText);
    return true;
}

bool CheckPlayableInGraph(const PlayableGraphHandle& graph, const PlayableHandle& playable)
{
    if (!PlayableGraph::IsValidHandle(graph))
        ThrowInvalidOperationException(kGraphDeletedText);
    if (!playable.IsValid())
        ThrowInvalidOperationException(kPlayableDeletedText);
    return Playable::FromHandle(playable)->GetGraph() == PlayableGraph::FromHandle(graph);
}

bool PlayableCanChangeInputs(const PlayableHandle& playable)
{
    const Playable* node = Playable::FromHandle(playable);
    return node != nullptr && (node->GetRestrictions() & kPlayableInputsLocked) == 0;
}

bool PlayableCanSetWeights(const PlayableHandle& playable)
{
    const Playable* node = Playable::FromHandle(playable);
    return node != nullptr && (node->GetRestrictions() & kPlayableWeightsLocked) == 0;
}

bool PlayableCanDestroy(const PlayableHandle& playable)
{
    const Playable* node = Playable::FromHandle(playable);
    return node != nullptr && (node->GetRestrictions() & kPlayableDestroyLocked) == 0;
}

bool CreateMaterialEffectPlayable(const PlayableGraphHandle& graphHandle, const Object* material, int32_t pass, PlayableHandle* handle)
{
    CheckPlayableGraphValid(graphHandle);
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    MaterialEffectPlayable* playable = NewGraphPlayable<MaterialEffectPlayable>(*graph, handle);
    if (playable == nullptr)
        return false;
    playable->SetMaterial(material);
    playable->SetPass(pass);
    return true;
}

Object* GetMaterialEffectPlayableMaterial(const PlayableHandle& playable)
{
    MaterialEffectPlayable* effect = CheckedMaterialEffect(playable);
    return effect != nullptr ? effect->GetMaterial() : nullptr;
}

void SetMaterialEffectPlayableMaterial(const PlayableHandle& playable, const Object* material)
{
    if (MaterialEffectPlayable* effect = CheckedMaterialEffect(playable))
        effect->SetMaterial(material);
}

int32_t GetMaterialEffectPlayablePass(const PlayableHandle& playable)
{
    MaterialEffectPlayable* effect = CheckedMaterialEffect(playable);
    return effect != nullptr ? effect->GetPass() : -1;
}

void SetMaterialEffectPlayablePass(const PlayableHandle& playable, int32_t pass)
{
    if (MaterialEffectPlayable* effect = CheckedMaterialEffect(playable))
        effect->SetPass(pass);
}

bool IsMaterialEffectPlayable(const PlayableHandle& playable)
{
    return ReportsEngineClass(CheckedPlayable(playable), kEngineClassMaterialEffectPlayable);
}

bool CreateCameraPlayable(const PlayableGraphHandle& graphHandle, const Object* camera, PlayableHandle* handle)
{
    CheckPlayableGraphValid(graphHandle);
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    CameraPlayable* playable = NewGraphPlayable<CameraPlayable>(*graph, handle);
    if (playable == nullptr)
        return false;
    playable->SetCamera(camera);
    return true;
}

Object* GetCameraPlayableCamera(const PlayableHandle& playable)
{
    CameraPlayable* cameraPlayable = CheckedCameraPlayable(playable);
    return cameraPlayable != nullptr ? cameraPlayable->GetCamera() : nullptr;
}

void SetCameraPlayableCamera(const PlayableHandle& playable, const Object* camera)
{
    if (CameraPlayable* cameraPlayable = CheckedCameraPlayable(playable))
        cameraPlayable->SetCamera(camera);
}

bool IsCameraPlayable(const PlayableHandle& playable) { return ReportsEngineClass(CheckedPlayable(playable), kEngineClassCameraPlayable); }

bool CreateTextureMixerPlayable(const PlayableGraphHandle& graphHandle, PlayableHandle* handle)
{
    CheckPlayableGraphValid(graphHandle);
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    TextureMixerPlayable* mixer = NewGraphPlayable<TextureMixerPlayable>(*graph, handle);
    if (mixer == nullptr)
        return false;
    mixer->SetInputCount(2);
    return true;
}

bool CreateTexturePlayableOutput(const PlayableGraphHandle& graphHandle, const char* name, PlayableOutputHandle* handle)
{
    CheckPlayableGraphValid(graphHandle);
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    TexturePlayableOutput* output =
        MORIX_NEW(TexturePlayableOutput, kMemDirector, HashPlayableOutputName(name != nullptr ? name : ""), graph);
    graph->AddOutput(*output);
    if (handle != nullptr)
        *handle = output->GetHandle();
    return true;
}

Object* GetTexturePlayableOutputTarget(const PlayableOutputHandle& output)
{
    TexturePlayableOutput* texture = CheckedTextureOutput(output);
    return texture != nullptr ? texture->GetTarget() : nullptr;
}

void SetTexturePlayableOutputTarget(const PlayableOutputHandle& output, const Object* target)
{
    if (TexturePlayableOutput* texture = CheckedTextureOutput(output))
        texture->SetTarget(target != nullptr ? target->GetInstanceID() : 0);
}
} // namespace morix
