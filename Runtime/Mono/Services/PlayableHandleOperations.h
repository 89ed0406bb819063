#pragma once
// The operations behind the scripting calls of the managed PlayableGraph, PlayableHandle and
// PlayableOutputHandle structs: each checks its handles first (PlayableChecks.h: a bad handle
// raises into the calling script, and nothing else happens), resolves them to their objects
// and calls the graph's, playable's or output's own operation. Refusals that are no misuse of a
// handle are logged, not raised; a playable of another graph is ignored silently.
//
// Scripts may destroy playables from inside a callback of the evaluation: while the graph (or
// any director pass) evaluates, destroyed playables wait in the graph's pending list for the
// end of the frame, and are deleted at once otherwise.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/PlayableHandles.h"

namespace morix
{
struct MonoClass;
struct MonoObject;
class Playable;
class PlayableOutput;
enum class GraphTimeUpdateMode : int32_t;

// The managed class an engine playable or output reports (its script instance's class for a
// script playable); null while the core module is not loaded.
MonoClass* GetManagedClassOfPlayable(Playable& playable);
MonoClass* GetManagedClassOfOutput(const PlayableOutput& output);

namespace PlayableGraphOperations
{
PlayableGraphHandle Create();
void Destroy(const PlayableGraphHandle& graph);
bool IsValid(const PlayableGraphHandle& graph);
bool IsPlaying(const PlayableGraphHandle& graph);
bool IsDone(const PlayableGraphHandle& graph);
void Play(const PlayableGraphHandle& graph);
void Stop(const PlayableGraphHandle& graph);
void Evaluate(const PlayableGraphHandle& graph, float deltaTime);
GraphTimeUpdateMode GetTimeUpdateMode(const PlayableGraphHandle& graph);
void SetTimeUpdateMode(const PlayableGraphHandle& graph, GraphTimeUpdateMode mode);
MonoObject* GetResolver(const PlayableGraphHandle& graph);
void SetResolver(const PlayableGraphHandle& graph, MonoObject* resolver);
int32_t GetPlayableCount(const PlayableGraphHandle& graph);
int32_t GetRootPlayableCount(const PlayableGraphHandle& graph);
PlayableHandle GetRootPlayableInternal(const PlayableGraphHandle& graph, int32_t index);
int32_t GetOutputCount(const PlayableGraphHandle& graph);
// False, and the out value left as it was, when there is no such output.
bool GetOutputInternal(const PlayableGraphHandle& graph, int32_t index, PlayableOutputHandle& output);
int32_t GetOutputCountByTypeInternal(const PlayableGraphHandle& graph, MonoClass* outputClass);
bool GetOutputByTypeInternal(const PlayableGraphHandle& graph, MonoClass* outputClass, int32_t index, PlayableOutputHandle& output);
// Named by the CRC-32 of the name's bytes (null is the empty name).
bool CreateScriptOutputInternal(const PlayableGraphHandle& graph, const char* name, PlayableOutputHandle& output);
PlayableHandle CreatePlayableHandle(const PlayableGraphHandle& graph);
bool ConnectInternal(const PlayableGraphHandle& graph, const PlayableHandle& source, int32_t sourceOutputPort, const PlayableHandle& destination,
                     int32_t destinationInputPort);
void DisconnectInternal(const PlayableGraphHandle& graph, const PlayableHandle& playable, int32_t inputPort);
void DestroyPlayableInternal(const PlayableGraphHandle& graph, const PlayableHandle& playable);
void DestroySubgraphInternal(const PlayableGraphHandle& graph, const PlayableHandle& playable);
void DestroyOutputInternal(const PlayableGraphHandle& graph, const PlayableOutputHandle& output);
} // namespace PlayableGraphOperations

namespace PlayableHandleOperations
{
bool IsValid(const PlayableHandle& playable);
MonoObject* GetPlayableType(const PlayableHandle& playable);
MonoObject* GetScriptInstance(const PlayableHandle& playable);
void SetScriptInstance(const PlayableHandle& playable, MonoObject* instance);
bool CanChangeInputs(const PlayableHandle& playable);
bool CanSetWeights(const PlayableHandle& playable);
bool CanDestroy(const PlayableHandle& playable);
void Play(const PlayableHandle& playable);
void Pause(const PlayableHandle& playable);
int32_t GetPlayState(const PlayableHandle& playable);
double GetSpeed(const PlayableHandle& playable);
void SetSpeed(const PlayableHandle& playable, double speed);
double GetTime(const PlayableHandle& playable);
void SetTime(const PlayableHandle& playable, double time);
bool IsDone(const PlayableHandle& playable);
void SetDone(const PlayableHandle& playable, bool done);
double GetDuration(const PlayableHandle& playable);
void SetDuration(const PlayableHandle& playable, double duration);
bool GetPropagateSetTime(const PlayableHandle& playable);
void SetPropagateSetTime(const PlayableHandle& playable, bool propagate);
PlayableGraphHandle GetGraph(const PlayableHandle& playable);
int32_t GetInputCount(const PlayableHandle& playable);
int32_t GetOutputCount(const PlayableHandle& playable);
void SetInputCount(const PlayableHandle& playable, int32_t count);
void SetOutputCount(const PlayableHandle& playable, int32_t count);
PlayableHandle GetInputHandle(const PlayableHandle& playable, int32_t index);
PlayableHandle GetOutputHandle(const PlayableHandle& playable, int32_t index);
void SetInputWeightFromIndex(const PlayableHandle& playable, int32_t port, float weight);
float GetInputWeightFromIndex(const PlayableHandle& playable, int32_t port);
// By the input's handle: no can-set-weights test.
void SetInputWeight(const PlayableHandle& playable, const PlayableHandle& input, float weight);
void SetDelay(const PlayableHandle& playable, double delay);
double GetDelay(const PlayableHandle& playable);
bool IsDelayed(const PlayableHandle& playable);
double GetPreviousTime(const PlayableHandle& playable);
} // namespace PlayableHandleOperations

namespace PlayableOutputHandleOperations
{
bool IsValid(const PlayableOutputHandle& output);
MonoObject* GetPlayableOutputType(const PlayableOutputHandle& output);
Object* GetReferenceObject(const PlayableOutputHandle& output);
void SetReferenceObject(const PlayableOutputHandle& output, const Object* object);
PlayableHandle GetSourcePlayable(const PlayableOutputHandle& output);
void SetSourcePlayable(const PlayableOutputHandle& output, const PlayableHandle& source);
int32_t GetSourceInputPort(const PlayableOutputHandle& output);
void SetSourceInputPort(const PlayableOutputHandle& output, int32_t port);
float GetWeight(const PlayableOutputHandle& output);
void SetWeight(const PlayableOutputHandle& output, float weight);
} // namespace PlayableOutputHandleOperations
} // namespace morix
