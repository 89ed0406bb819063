#pragma once
// The native side of the playable bindings of the core module: the argument checks every
// binding makes before it touches a graph, a playable or an output a script passed, the
// queries of a playable's restriction bits, and the texture-producing playables and output
// made and read from scripts.
//
// A check returns true when the argument is usable; otherwise it throws into the calling
// script and does not return (no destructors run). Graph handles are checked version first:
// a handle never made (version 0) gets the text that asks for the Create method, not the one
// about a null handle; for playables the argument exception about the version comes first too.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableHandles.h"

namespace morix
{
struct MonoClass;
enum class PlayableManagedClass : int32_t;

// The managed class of the engine class a playable or output reports; null when the core
// module does not have it.
MonoClass* GetPlayableEngineClass(PlayableManagedClass managedClass);

bool CheckPlayableGraphValid(const PlayableGraphHandle& graph);
bool CheckPlayableOutputValid(const PlayableOutputHandle& output);
// With allowNull a handle without a node passes.
bool CheckPlayableValid(const PlayableHandle& playable, bool allowNull);
// Both handles must be live; the answer is whether the playable belongs to that graph.
bool CheckPlayableInGraph(const PlayableGraphHandle& graph, const PlayableHandle& playable);

// A new playable of class T made from a script on the graph (PlayableGraph::NewPlayable: a block
// the graph recycles), its handle handed back when asked; null when memory runs out.
template<class T>
T* NewGraphPlayable(PlayableGraph& graph, PlayableHandle* handle)
{
    T* playable = graph.NewPlayable<T>();
    if (playable != nullptr && handle != nullptr)
        *handle = playable->GetHandle();
    return playable;
}

// The restriction bits of a playable handle the caller has checked.
bool PlayableCanChangeInputs(const PlayableHandle& playable);
bool PlayableCanSetWeights(const PlayableHandle& playable);
bool PlayableCanDestroy(const PlayableHandle& playable);

// Creation checks the graph, then always succeeds.
bool CreateMaterialEffectPlayable(const PlayableGraphHandle& graph, const Object* material, int32_t pass, PlayableHandle* handle);
Object* GetMaterialEffectPlayableMaterial(const PlayableHandle& playable);
void SetMaterialEffectPlayableMaterial(const PlayableHandle& playable, const Object* material);
int32_t GetMaterialEffectPlayablePass(const PlayableHandle& playable);
void SetMaterialEffectPlayablePass(const PlayableHandle& playable, int32_t pass);
// Whether the managed class the playable reports is the engine's MaterialEffectPlayable.
bool IsMaterialEffectPlayable(const PlayableHandle& playable);
// A camera playable showing the camera (null for none). The other three answer null, do
// nothing and false for a live playable of another kind: its fields are never read as a camera.
bool CreateCameraPlayable(const PlayableGraphHandle& graph, const Object* camera, PlayableHandle* handle);
Object* GetCameraPlayableCamera(const PlayableHandle& playable);
void SetCameraPlayableCamera(const PlayableHandle& playable, const Object* camera);
// Whether the managed class the playable reports is the engine's CameraPlayable.
bool IsCameraPlayable(const PlayableHandle& playable);
// A mixer with two inputs.
bool CreateTextureMixerPlayable(const PlayableGraphHandle& graph, PlayableHandle* handle);
// An output named by the CRC-32 of its name (null hashes as ""), appended to the graph's outputs.
bool CreateTexturePlayableOutput(const PlayableGraphHandle& graph, const char* name, PlayableOutputHandle* handle);
Object* GetTexturePlayableOutputTarget(const PlayableOutputHandle& output);
void SetTexturePlayableOutputTarget(const PlayableOutputHandle& output, const Object* target);
} // namespace morix
