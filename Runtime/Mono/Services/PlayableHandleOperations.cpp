#include "Runtime/Mono/Services/PlayableHandleOperations.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Services/PlayableChecks.h"

namespace morix
{
namespace
{
constexpr const char kInputsLocked[] = "Cannot change inputs on playables where canChangeInputs is false.";
constexpr const char kWeightsLocked[] = "Cannot change weights on playables where canSetWeights is false.";

// The object behind a handle after its check; null when the check raised (a test runtime
// returns from the raise) so the caller stops with its neutral answer.
// A live handle passes every check: the common case asks nothing more.
PlayableGraph* Graph(const PlayableGraphHandle& handle)
{
    if (PlayableGraph::IsValidHandle(handle))
        return static_cast<PlayableGraph*>(handle.node->target);
    CheckPlayableGraphValid(handle);
    return PlayableGraph::FromHandle(handle);
}

Playable* PlayableOf(const PlayableHandle& handle)
{
    if (handle.IsValid())
        return static_cast<Playable*>(handle.node->target);
    if (!CheckPlayableValid(handle, false))
        return nullptr;
    return Playable::FromHandle(handle);
}

PlayableOutput* Output(const PlayableOutputHandle& handle)
{
    if (handle.IsValid())
        return static_cast<PlayableOutput*>(handle.node->target);
    CheckPlayableOutputValid(handle);
    return PlayableOutput::FromHandle(handle);
}

MonoObject* TypeObject(MonoClass* klass) { return klass != nullptr ? reinterpret_cast<MonoObject*>(GetSystemTypeOfClass(klass)) : nullptr; }

// The ownership test: raises for a dead graph or playable, false for another graph's playable.
bool InGraph(const PlayableGraphHandle& graph, const PlayableHandle& playable)
{
    if (!CheckPlayableInGraph(graph, playable))
        return false;
    const Playable* node = Playable::FromHandle(playable);
    return node != nullptr && node->GetGraph() == PlayableGraph::FromHandle(graph);
}

// Deleting waits for the end of the frame while anything evaluates: the walk may stand on it.
void DeletePendingUnlessEvaluating(PlayableGraph& graph)
{
    const DirectorManager* manager = GetDirectorManager();
    if (graph.IsEvaluating() || (manager != nullptr && manager->IsInPass()))
        return;
    graph.DestroyPendingPlayables();
}

template<class Pick>
bool PickOutput(const PlayableGraphHandle& handle, PlayableOutputHandle& result, Pick pick)
{
    PlayableGraph* graph = Graph(handle);
    if (graph == nullptr)
        return false;
    PlayableOutput* output = pick(*graph);
    if (output == nullptr)
        return false;
    result = output->GetHandle();
    return true;
}

bool OutputIsOfClass(const PlayableOutput& output, MonoClass* klass)
{
    return klass != nullptr && GetManagedClassOfOutput(output) == klass;
}
} // namespace

MonoClass* GetManagedClassOfPlayable(Playable& playable)
{
    if (void* instance = playable.GetScriptInstance())
        return GetClassOfManagedObject(static_cast<MonoObject*>(instance));
    return GetPlayableEngineClass(playable.GetScriptClass());
}

MonoClass* GetManagedClassOfOutput(const PlayableOutput& output) { return GetPlayableEngineClass(output.GetScriptClass()); }

namespace PlayableGraphOperations
{
PlayableGraphHandle Create()
{
    DirectorManager* manager = GetDirectorManager();
    return manager != nullptr ? manager->CreateGraphHandle() : kNullPlayableGraphHandle;
}

void Destroy(const PlayableGraphHandle& graph)
{
    if (Graph(graph) != nullptr)
        DirectorManager::QueueDestroy(graph);
}

bool IsValid(const PlayableGraphHandle& graph) { return PlayableGraph::IsValidHandle(graph); }

bool IsPlaying(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = Graph(handle);
    return graph != nullptr && graph->IsPlaying();
}

bool IsDone(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = Graph(handle);
    return graph != nullptr && graph->IsDone();
}

void Play(const PlayableGraphHandle& handle)
{
    if (PlayableGraph* graph = Graph(handle))
        graph->Play();
}

void Stop(const PlayableGraphHandle& handle)
{
    if (PlayableGraph* graph = Graph(handle))
        graph->Stop();
}

void Evaluate(const PlayableGraphHandle& handle, float deltaTime)
{
    if (PlayableGraph* graph = Graph(handle))
        graph->Evaluate(static_cast<double>(deltaTime));
}

GraphTimeUpdateMode GetTimeUpdateMode(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = Graph(handle);
    return graph != nullptr ? graph->GetTimeUpdateMode() : GraphTimeUpdateMode::DSPClock;
}

void SetTimeUpdateMode(const PlayableGraphHandle& handle, GraphTimeUpdateMode mode)
{
    if (PlayableGraph* graph = Graph(handle))
        graph->SetTimeUpdateMode(mode);
}

MonoObject* GetResolver(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = Graph(handle);
    return graph != nullptr ? static_cast<MonoObject*>(graph->GetResolver()) : nullptr;
}

void SetResolver(const PlayableGraphHandle& handle, MonoObject* resolver)
{
    if (PlayableGraph* graph = Graph(handle))
        graph->SetResolver(resolver);
}

int32_t GetPlayableCount(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = Graph(handle);
    return graph != nullptr ? static_cast<int32_t>(graph->GetPlayableCount()) : 0;
}

int32_t GetRootPlayableCount(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = Graph(handle);
    return graph != nullptr ? graph->GetRootPlayableCount() : 0;
}

PlayableHandle GetRootPlayableInternal(const PlayableGraphHandle& handle, int32_t index)
{
    PlayableGraph* graph = Graph(handle);
    return graph != nullptr ? graph->GetRootPlayable(index) : PlayableHandle::Null();
}

int32_t GetOutputCount(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = Graph(handle);
    return graph != nullptr ? graph->GetOutputCount() : 0;
}

bool GetOutputInternal(const PlayableGraphHandle& graph, int32_t index, PlayableOutputHandle& output)
{
    return PickOutput(graph, output, [index](PlayableGraph& g) { return g.GetOutput(index); });
}

int32_t GetOutputCountByTypeInternal(const PlayableGraphHandle& handle, MonoClass* outputClass)
{
    PlayableGraph* graph = Graph(handle);
    if (graph == nullptr)
        return 0;
    int32_t count = 0;
    for (PlayableOutputListNode* node = graph->GetOutputs().First(); node != graph->GetOutputs().End(); node = node->next)
        count += OutputIsOfClass(*node->output, outputClass) ? 1 : 0;
    return count;
}

bool GetOutputByTypeInternal(const PlayableGraphHandle& graph, MonoClass* outputClass, int32_t index, PlayableOutputHandle& output)
{
    return PickOutput(graph, output, [outputClass, index](PlayableGraph& g) -> PlayableOutput* {
        int32_t at = 0;
        for (PlayableOutputListNode* node = g.GetOutputs().First(); node != g.GetOutputs().End(); node = node->next)
            if (OutputIsOfClass(*node->output, outputClass) && at++ == index)
                return node->output;
        return nullptr;
    });
}

bool CreateScriptOutputInternal(const PlayableGraphHandle& handle, const char* name, PlayableOutputHandle& output)
{
    PlayableGraph* graph = Graph(handle);
    if (graph == nullptr)
        return false;
    ScriptPlayableOutput* made = MORIX_NEW(ScriptPlayableOutput, kMemDirector, HashPlayableOutputName(name != nullptr ? name : ""), graph);
    if (made == nullptr)
        return false;
    graph->AddOutput(*made);
    output = made->GetHandle();
    return true;
}

PlayableHandle CreatePlayableHandle(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = Graph(handle);
    if (graph == nullptr)
        return PlayableHandle::Null();
    Playable* playable = graph->NewPlayable<Playable>(PlayableType::Script);
    return playable != nullptr ? playable->GetHandle() : PlayableHandle::Null();
}

bool ConnectInternal(const PlayableGraphHandle& graph, const PlayableHandle& source, int32_t sourceOutputPort, const PlayableHandle& destination,
                     int32_t destinationInputPort)
{
    if (Graph(graph) == nullptr)
        return false;
    Playable* sourcePlayable = nullptr;
    if (source.IsValid())
    {
        if (!InGraph(graph, source))
            return false;
        sourcePlayable = Playable::FromHandle(source);
    }
    if (!InGraph(graph, destination))
        return false;
    Playable* destinationPlayable = PlayableOf(destination);
    if (destinationPlayable == nullptr)
        return false;
    if (!PlayableCanChangeInputs(destination))
    {
        MORIX_LOG_ERROR(kInputsLocked);
        return false;
    }
    return Playable::Connect(sourcePlayable, sourceOutputPort, destinationPlayable, destinationInputPort);
}

void DisconnectInternal(const PlayableGraphHandle& graph, const PlayableHandle& playable, int32_t inputPort)
{
    if (Graph(graph) == nullptr || !InGraph(graph, playable))
        return;
    Playable* node = PlayableOf(playable);
    if (node == nullptr)
        return;
    if (!PlayableCanChangeInputs(playable))
    {
        MORIX_LOG_ERROR(kInputsLocked);
        return;
    }
    Playable::DisconnectInputPort(node, inputPort);
}

void DestroyPlayableInternal(const PlayableGraphHandle& handle, const PlayableHandle& playable)
{
    if (!InGraph(handle, playable) || PlayableOf(playable) == nullptr)
        return;
    PlayableGraph* graph = PlayableGraph::FromHandle(handle);
    graph->DestroyPlayable(playable);
    DeletePendingUnlessEvaluating(*graph);
}

void DestroySubgraphInternal(const PlayableGraphHandle& handle, const PlayableHandle& playable)
{
    if (!InGraph(handle, playable) || PlayableOf(playable) == nullptr)
        return;
    PlayableGraph* graph = PlayableGraph::FromHandle(handle);
    graph->DestroySubgraph(playable);
    DeletePendingUnlessEvaluating(*graph);
}

void DestroyOutputInternal(const PlayableGraphHandle& handle, const PlayableOutputHandle& output)
{
    if (Graph(handle) == nullptr)
        return;
    PlayableOutput* node = Output(output);
    if (node == nullptr || node->GetGraph() == nullptr)
        return;
    node->GetGraph()->DestroyOutput(output);
}
} // namespace PlayableGraphOperations

namespace PlayableHandleOperations
{
bool IsValid(const PlayableHandle& playable) { return playable.IsValid(); }

MonoObject* GetPlayableType(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? TypeObject(GetManagedClassOfPlayable(*playable)) : nullptr;
}

MonoObject* GetScriptInstance(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? static_cast<MonoObject*>(playable->GetScriptInstance()) : nullptr;
}

void SetScriptInstance(const PlayableHandle& handle, MonoObject* instance)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetScriptInstance(instance);
}

bool CanChangeInputs(const PlayableHandle& handle) { return PlayableOf(handle) != nullptr && PlayableCanChangeInputs(handle); }
bool CanSetWeights(const PlayableHandle& handle) { return PlayableOf(handle) != nullptr && PlayableCanSetWeights(handle); }
bool CanDestroy(const PlayableHandle& handle) { return PlayableOf(handle) != nullptr && PlayableCanDestroy(handle); }

void Play(const PlayableHandle& handle)
{
    if (Playable* playable = PlayableOf(handle))
        playable->Play();
}

void Pause(const PlayableHandle& handle)
{
    if (Playable* playable = PlayableOf(handle))
        playable->Pause();
}

int32_t GetPlayState(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetPlayState() : 0;
}

double GetSpeed(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetSpeed() : 0.0;
}

void SetSpeed(const PlayableHandle& handle, double speed)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetSpeed(speed);
}

double GetTime(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetTime() : 0.0;
}

void SetTime(const PlayableHandle& handle, double time)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetTime(time);
}

bool IsDone(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr && playable->IsDone();
}

void SetDone(const PlayableHandle& handle, bool done)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetDone(done);
}

double GetDuration(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetDuration() : 0.0;
}

void SetDuration(const PlayableHandle& handle, double duration)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetDuration(duration);
}

bool GetPropagateSetTime(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr && playable->HasFlag(kPlayablePropagateSetTime);
}

void SetPropagateSetTime(const PlayableHandle& handle, bool propagate)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetPropagateSetTime(propagate);
}

PlayableGraphHandle GetGraph(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr && playable->GetGraph() != nullptr ? playable->GetGraph()->GetHandle() : kNullPlayableGraphHandle;
}

int32_t GetInputCount(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetInputCount() : 0;
}

int32_t GetOutputCount(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetOutputCount() : 0;
}

void SetInputCount(const PlayableHandle& handle, int32_t count)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetInputCount(count);
}

void SetOutputCount(const PlayableHandle& handle, int32_t count)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetOutputCount(count);
}

PlayableHandle GetInputHandle(const PlayableHandle& handle, int32_t index)
{
    Playable* playable = PlayableOf(handle);
    if (playable == nullptr || index < 0 || index >= playable->GetInputCount() || !IsPlayablePeer(playable->GetInput(index).source))
        return PlayableHandle::Null();
    return playable->GetInput(index).source->GetHandle();
}

PlayableHandle GetOutputHandle(const PlayableHandle& handle, int32_t index)
{
    Playable* playable = PlayableOf(handle);
    if (playable == nullptr || index < 0 || index >= playable->GetOutputCount() || !IsPlayablePeer(playable->GetOutput(index).destination))
        return PlayableHandle::Null();
    return playable->GetOutput(index).destination->GetHandle();
}

void SetInputWeightFromIndex(const PlayableHandle& handle, int32_t port, float weight)
{
    Playable* playable = PlayableOf(handle);
    if (playable == nullptr)
        return;
    if (!PlayableCanSetWeights(handle))
    {
        MORIX_LOG_ERROR(kWeightsLocked);
        return;
    }
    playable->SetInputWeight(port, weight);
}

float GetInputWeightFromIndex(const PlayableHandle& handle, int32_t port)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetInputWeight(port) : 0.0f;
}

void SetInputWeight(const PlayableHandle& handle, const PlayableHandle& input, float weight)
{
    Playable* playable = PlayableOf(handle);
    if (playable == nullptr)
        return;
    Playable* source = PlayableOf(input);
    if (source == nullptr)
        return;
    const int32_t port = playable->FindInputPort(source);
    if (port >= 0)
        playable->SetInputWeight(port, weight);
}

void SetDelay(const PlayableHandle& handle, double delay)
{
    if (Playable* playable = PlayableOf(handle))
        playable->SetDelay(delay);
}

double GetDelay(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetDelay() : 0.0;
}

bool IsDelayed(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr && playable->GetDelay() > 0.0;
}

double GetPreviousTime(const PlayableHandle& handle)
{
    Playable* playable = PlayableOf(handle);
    return playable != nullptr ? playable->GetPreviousTime() : 0.0;
}
} // namespace PlayableHandleOperations

namespace PlayableOutputHandleOperations
{
bool IsValid(const PlayableOutputHandle& output) { return output.IsValid(); }

MonoObject* GetPlayableOutputType(const PlayableOutputHandle& handle)
{
    PlayableOutput* output = Output(handle);
    return output != nullptr ? TypeObject(GetManagedClassOfOutput(*output)) : nullptr;
}

Object* GetReferenceObject(const PlayableOutputHandle& handle)
{
    PlayableOutput* output = Output(handle);
    return output != nullptr ? DereferenceInstanceID(output->GetReferenceObject()) : nullptr;
}

void SetReferenceObject(const PlayableOutputHandle& handle, const Object* object)
{
    if (PlayableOutput* output = Output(handle))
        output->SetReferenceObject(object != nullptr ? object->GetInstanceID() : 0);
}

PlayableHandle GetSourcePlayable(const PlayableOutputHandle& handle)
{
    PlayableOutput* output = Output(handle);
    Playable* source = output != nullptr ? output->GetSourcePlayable() : nullptr;
    return source != nullptr ? source->GetHandle() : PlayableHandle::Null();
}

void SetSourcePlayable(const PlayableOutputHandle& handle, const PlayableHandle& source)
{
    PlayableOutput* output = Output(handle);
    if (output == nullptr || !CheckPlayableValid(source, true))
        return;
    output->SetSourcePlayable(Playable::FromHandle(source));
}

int32_t GetSourceInputPort(const PlayableOutputHandle& handle)
{
    PlayableOutput* output = Output(handle);
    return output != nullptr ? output->GetSourceInputPort() : 0;
}

void SetSourceInputPort(const PlayableOutputHandle& handle, int32_t port)
{
    if (PlayableOutput* output = Output(handle))
        output->SetSourceInputPort(port);
}

float GetWeight(const PlayableOutputHandle& handle)
{
    PlayableOutput* output = Output(handle);
    return output != nullptr ? output->GetWeight() : 0.0f;
}

void SetWeight(const PlayableOutputHandle& handle, float weight)
{
    if (PlayableOutput* output = Output(handle))
        output->SetWeight(weight);
}
} // namespace PlayableOutputHandleOperations
} // namespace morix
