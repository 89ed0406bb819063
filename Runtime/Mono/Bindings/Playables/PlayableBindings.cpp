// The internal calls of "MorixEngine.Playables.PlayableGraph", "MorixEngine.Playables.PlayableHandle"
// and "MorixEngine.Playables.PlayableOutputHandle" (with its user data), and of the
// experimental texture playables ("CameraPlayable", "MaterialEffectPlayable", "TextureMixerPlayable",
// "TexturePlayableGraphExtensions", "TexturePlayableOutput"): the core module's playables.
// Handles arrive by reference in their native layout (node, version); the "_Injected" calls take
// the value they are called on first and hand handles back through their last argument. Every
// call reaches one operation (PlayableHandleOperations.h), which checks the handles first and
// raises without returning; a script's string is converted only after the checks, since a throw
// runs no destructors. Engine objects arrive as their native object, null for a null or dead
// one. Main thread.
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Runtime/Mono/Services/PlayableHandleOperations.h"

namespace morix
{
namespace
{
// Gives scripts access to playable graphs, their playables and their outputs through one thin
// function per call. A function dereferences the handle addresses, converts what differs between
// the two sides (engine objects, types, strings), calls the native operation and turns its result
// back into managed form. Nothing is stored here; the state lives behind the handles. The
// functions are grouped by script class, and each group ends in a CALL list from which its name
// and function tables are made. The Register functions at the end hand over one group each.
Object* NativeObjectOf(MonoObject* managed) { return NativeOfManaged<Object>(managed); }
// ---- PlayableGraph

namespace GraphOps = PlayableGraphOperations;
namespace HandleOps = PlayableHandleOperations;
namespace OutputOps = PlayableOutputHandleOperations;

// Turns a managed System.Type into its runtime class. The cast holds only for a real type object,
// so the caller must not pass any other managed object. A null type becomes a null class, and the
// operation that receives it decides what that means.
MonoClass* ClassOfType(MonoObject* type) { return type != nullptr ? GetClassFromSystemType(reinterpret_cast<MonoReflectionType*>(type)) : nullptr; }

// The one graph call without a `self`: it produces the handle that the other graph calls take as
// their first argument.
void PlayableGraph_Create_Injected(PlayableGraphHandle* result) { *result = GraphOps::Create(); }
void PlayableGraph_Destroy_Injected(PlayableGraphHandle* self) { GraphOps::Destroy(*self); }
bool PlayableGraph_IsValid_Injected(PlayableGraphHandle* self) { return GraphOps::IsValid(*self); }
bool PlayableGraph_IsPlaying_Injected(PlayableGraphHandle* self) { return GraphOps::IsPlaying(*self); }
bool PlayableGraph_IsDone_Injected(PlayableGraphHandle* self) { return GraphOps::IsDone(*self); }
void PlayableGraph_Play_Injected(PlayableGraphHandle* self) { GraphOps::Play(*self); }
void PlayableGraph_Stop_Injected(PlayableGraphHandle* self) { GraphOps::Stop(*self); }
// The step is forwarded as given; zero or negative values are not singled out here but left to the
// operation.
void PlayableGraph_Evaluate_Injected(PlayableGraphHandle* self, float deltaTime) { GraphOps::Evaluate(*self, deltaTime); }
// The managed DirectorUpdateMode arrives as its underlying int, which the enum shares.
GraphTimeUpdateMode PlayableGraph_GetTimeUpdateMode_Injected(PlayableGraphHandle* self) { return GraphOps::GetTimeUpdateMode(*self); }
// The parameter is declared as the enum itself, so the script's number lands in it with no
// translation. GraphTimeUpdateMode must therefore keep both its underlying type and its numbering
// in step with the managed enum.
void PlayableGraph_SetTimeUpdateMode_Injected(PlayableGraphHandle* self, GraphTimeUpdateMode mode) { GraphOps::SetTimeUpdateMode(*self, mode); }
// The resolver is a managed object on both sides of this call, so there is no wrapper to look up,
// unlike for cameras, materials or reference objects.
MonoObject* PlayableGraph_GetResolver_Injected(PlayableGraphHandle* self) { return GraphOps::GetResolver(*self); }
// Handed on as the managed object itself. Passing it through NativeObjectOf would be wrong, as
// that is meant for objects with a native engine counterpart.
void PlayableGraph_SetResolver_Injected(PlayableGraphHandle* self, MonoObject* resolver) { GraphOps::SetResolver(*self, resolver); }
int32_t PlayableGraph_GetPlayableCount_Injected(PlayableGraphHandle* self) { return GraphOps::GetPlayableCount(*self); }
int32_t PlayableGraph_GetRootPlayableCount_Injected(PlayableGraphHandle* self) { return GraphOps::GetRootPlayableCount(*self); }
int32_t PlayableGraph_GetOutputCount_Injected(PlayableGraphHandle* self) { return GraphOps::GetOutputCount(*self); }
// The handle is written only after the operation has returned. If it raises, the script's variable
// keeps what it held before.
void PlayableGraph_CreatePlayableHandle_Injected(PlayableGraphHandle* self, PlayableHandle* result)
{
    *result = GraphOps::CreatePlayableHandle(*self);
}
// The index is not tested here; it goes to the operation as the script gave it, sign included.
void PlayableGraph_GetRootPlayableInternal_Injected(PlayableGraphHandle* self, int32_t index, PlayableHandle* result)
{
    *result = GraphOps::GetRootPlayableInternal(*self, index);
}
void PlayableGraph_DestroyOutputInternal_Injected(PlayableGraphHandle* self, PlayableOutputHandle* output)
{
    // The graph is passed along with the output although the output has a handle of its own, so
    // the operation has both to check.
    GraphOps::DestroyOutputInternal(*self, *output);
}
bool PlayableGraph_GetOutputInternal_Injected(PlayableGraphHandle* self, int32_t index, PlayableOutputHandle* output)
{
    // Two results come back: the bool reports the outcome and `*output` is the place for the
    // handle. A script has to look at the bool before it uses the handle.
    return GraphOps::GetOutputInternal(*self, index, *output);
}
int32_t PlayableGraph_GetOutputCountByTypeInternal_Injected(PlayableGraphHandle* self, MonoObject* outputType)
{
    // The type argument is resolved before the operation is entered, so the operation's own check
    // would come too late for it. Checking here first means an invalid graph is reported before
    // the type is touched.
    CheckPlayableGraphValid(*self);
    // The lookup by type compares runtime classes, not type objects, hence the conversion in the
    // argument.
    return GraphOps::GetOutputCountByTypeInternal(*self, ClassOfType(outputType));
}
bool PlayableGraph_GetOutputByTypeInternal_Injected(PlayableGraphHandle* self, MonoObject* outputType, int32_t index, PlayableOutputHandle* output)
{
    // Same order as in the count by type: graph first, then the type, then the operation.
    CheckPlayableGraphValid(*self);
    // Type and index travel together, and the answer comes back through `*output` with the bool as
    // its outcome.
    return GraphOps::GetOutputByTypeInternal(*self, ClassOfType(outputType), index, *output);
}
bool PlayableGraph_ConnectInternal_Injected(PlayableGraphHandle* self, PlayableHandle* source, int32_t sourceOutputPort, PlayableHandle* destination,
                                            int32_t destinationInputPort)
{
    // Data runs from an output port of the source to an input port of the destination. Both
    // handles have one type and both ports are ints, so swapping the two pairs would compile and
    // connect the playables the wrong way round.
    return GraphOps::ConnectInternal(*self, *source, sourceOutputPort, *destination, destinationInputPort);
}
void PlayableGraph_DisconnectInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable, int32_t inputPort)
{
    // Only the receiving playable and its input port are named, no source, so the port alone has
    // to identify the connection that is cut.
    GraphOps::DisconnectInternal(*self, *playable, inputPort);
}
void PlayableGraph_DestroyPlayableInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable)
{
    // Takes the one playable named by the handle. The subgraph call below has the same signature,
    // so a mix-up between the two, here or in the CALL list, would not be noticed by the compiler.
    GraphOps::DestroyPlayableInternal(*self, *playable);
}
void PlayableGraph_DestroySubgraphInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable)
{
    // Here the handle names where the subgraph starts, not the only playable affected.
    GraphOps::DestroySubgraphInternal(*self, *playable);
}
bool PlayableGraph_CreateScriptOutputInternal_Injected(PlayableGraphHandle* self, MonoString* name, PlayableOutputHandle* output)
{
    // Has to stay above the conversion: once `text` exists, a raise from the graph check would
    // leave its memory behind.
    CheckPlayableGraphValid(*self);
    // Owns the converted characters until the function returns, which covers the whole native call
    // below.
    const String text = ConvertManagedStringArgument(name);
    // The pointer from c_str() dies with `text` on return, so an output that keeps its name needs
    // a copy of its own.
    return GraphOps::CreateScriptOutputInternal(*self, text.c_str(), *output);
}

// Each entry names the managed class, the managed method and the function that serves it. The
// class is written without the leading "MorixEngine.", and the method must match the managed
// declaration letter for letter. A function left out of the list still compiles but cannot be
// reached from a script.
#define MORIX_PLAYABLE_GRAPH_CALLS(CALL)                                                                                                   \
    CALL("Playables.PlayableGraph", Create_Injected, PlayableGraph_Create_Injected)                                                        \
    CALL("Playables.PlayableGraph", Destroy_Injected, PlayableGraph_Destroy_Injected)                                                      \
    CALL("Playables.PlayableGraph", IsValid_Injected, PlayableGraph_IsValid_Injected)                                                      \
    CALL("Playables.PlayableGraph", IsPlaying_Injected, PlayableGraph_IsPlaying_Injected)                                                  \
    CALL("Playables.PlayableGraph", IsDone_Injected, PlayableGraph_IsDone_Injected)                                                        \
    CALL("Playables.PlayableGraph", Play_Injected, PlayableGraph_Play_Injected)                                                            \
    CALL("Playables.PlayableGraph", Stop_Injected, PlayableGraph_Stop_Injected)                                                            \
    CALL("Playables.PlayableGraph", Evaluate_Injected, PlayableGraph_Evaluate_Injected)                                                    \
    CALL("Playables.PlayableGraph", GetTimeUpdateMode_Injected, PlayableGraph_GetTimeUpdateMode_Injected)                                  \
    CALL("Playables.PlayableGraph", SetTimeUpdateMode_Injected, PlayableGraph_SetTimeUpdateMode_Injected)                                  \
    CALL("Playables.PlayableGraph", GetResolver_Injected, PlayableGraph_GetResolver_Injected)                                              \
    CALL("Playables.PlayableGraph", SetResolver_Injected, PlayableGraph_SetResolver_Injected)                                              \
    CALL("Playables.PlayableGraph", GetPlayableCount_Injected, PlayableGraph_GetPlayableCount_Injected)                                    \
    CALL("Playables.PlayableGraph", GetRootPlayableCount_Injected, PlayableGraph_GetRootPlayableCount_Injected)                            \
    CALL("Playables.PlayableGraph", GetOutputCount_Injected, PlayableGraph_GetOutputCount_Injected)                                        \
    CALL("Playables.PlayableGraph", CreatePlayableHandle_Injected, PlayableGraph_CreatePlayableHandle_Injected)                            \
    CALL("Playables.PlayableGraph", GetRootPlayableInternal_Injected, PlayableGraph_GetRootPlayableInternal_Injected)                      \
    CALL("Playables.PlayableGraph", DestroyOutputInternal_Injected, PlayableGraph_DestroyOutputInternal_Injected)                          \
    CALL("Playables.PlayableGraph", GetOutputInternal_Injected, PlayableGraph_GetOutputInternal_Injected)                                  \
    CALL("Playables.PlayableGraph", GetOutputCountByTypeInternal_Injected, PlayableGraph_GetOutputCountByTypeInternal_Injected)            \
    CALL("Playables.PlayableGraph", GetOutputByTypeInternal_Injected, PlayableGraph_GetOutputByTypeInternal_Injected)                      \
    CALL("Playables.PlayableGraph", ConnectInternal_Injected, PlayableGraph_ConnectInternal_Injected)                                      \
    CALL("Playables.PlayableGraph", DisconnectInternal_Injected, PlayableGraph_DisconnectInternal_Injected)                                \
    CALL("Playables.PlayableGraph", DestroyPlayableInternal_Injected, PlayableGraph_DestroyPlayableInternal_Injected)                      \
    CALL("Playables.PlayableGraph", DestroySubgraphInternal_Injected, PlayableGraph_DestroySubgraphInternal_Injected)                      \
    CALL("Playables.PlayableGraph", CreateScriptOutputInternal_Injected, PlayableGraph_CreateScriptOutputInternal_Injected)
// Expands the list into kPlayableGraphNames and kPlayableGraphFunctions. Since both come from the
// same entries, a name and its function cannot drift apart when entries are added, removed or
// moved.
MORIX_DEFINE_BINDING_TABLES(kPlayableGraph, MORIX_PLAYABLE_GRAPH_CALLS)

// ---- PlayableHandle

bool PlayableHandle_IsValid_Injected(PlayableHandle* self) { return HandleOps::IsValid(*self); }
// The operation already returns a managed type object, so it goes to the script as it is, without
// a wrapper lookup.
MonoObject* PlayableHandle_GetPlayableType_Injected(PlayableHandle* self) { return HandleOps::GetPlayableType(*self); }
// The instance is a script's own object with no native engine object behind it, so it stays a
// MonoObject the whole way and is not reduced by NativeObjectOf.
void PlayableHandle_SetScriptInstance_Injected(PlayableHandle* self, MonoObject* instance) { HandleOps::SetScriptInstance(*self, instance); }
// The counterpart of the setter above, again without conversion.
MonoObject* PlayableHandle_GetScriptInstance_Injected(PlayableHandle* self) { return HandleOps::GetScriptInstance(*self); }
bool PlayableHandle_CanChangeInputs_Injected(PlayableHandle* self) { return HandleOps::CanChangeInputs(*self); }
bool PlayableHandle_CanSetWeights_Injected(PlayableHandle* self) { return HandleOps::CanSetWeights(*self); }
bool PlayableHandle_CanDestroy_Injected(PlayableHandle* self) { return HandleOps::CanDestroy(*self); }
// The state leaves as a plain int, so the managed enum that receives it must number its states as
// the native side does.
int32_t PlayableHandle_GetPlayState_Injected(PlayableHandle* self) { return HandleOps::GetPlayState(*self); }
void PlayableHandle_Play_Injected(PlayableHandle* self) { HandleOps::Play(*self); }
void PlayableHandle_Pause_Injected(PlayableHandle* self) { HandleOps::Pause(*self); }
// Speed, time, duration and delay cross as double. At 16384 a float can only move in steps of
// 1/512, so small time steps would be rounded or lost; narrowing any of these signatures would
// bring that in.
double PlayableHandle_GetSpeed_Injected(PlayableHandle* self) { return HandleOps::GetSpeed(*self); }
double PlayableHandle_GetTime_Injected(PlayableHandle* self) { return HandleOps::GetTime(*self); }
double PlayableHandle_GetDuration_Injected(PlayableHandle* self) { return HandleOps::GetDuration(*self); }
double PlayableHandle_GetDelay_Injected(PlayableHandle* self) { return HandleOps::GetDelay(*self); }
// Readable only: this group has no setter for the previous time.
double PlayableHandle_GetPreviousTime_Injected(PlayableHandle* self) { return HandleOps::GetPreviousTime(*self); }
// This setter and the three after it pass the number on untouched. Any limit on negative or
// non-finite values is a matter for the operation, not for the binding.
void PlayableHandle_SetSpeed_Injected(PlayableHandle* self, double value) { HandleOps::SetSpeed(*self, value); }
void PlayableHandle_SetTime_Injected(PlayableHandle* self, double value) { HandleOps::SetTime(*self, value); }
void PlayableHandle_SetDuration_Injected(PlayableHandle* self, double value) { HandleOps::SetDuration(*self, value); }
void PlayableHandle_SetDelay_Injected(PlayableHandle* self, double value) { HandleOps::SetDelay(*self, value); }
bool PlayableHandle_IsDone_Injected(PlayableHandle* self) { return HandleOps::IsDone(*self); }
bool PlayableHandle_GetPropagateSetTime_Injected(PlayableHandle* self) { return HandleOps::GetPropagateSetTime(*self); }
bool PlayableHandle_IsDelayed_Injected(PlayableHandle* self) { return HandleOps::IsDelayed(*self); }
// The state is passed as a value instead of being implied by the call, so a script can also ask
// for it to be cleared with false.
void PlayableHandle_SetDone_Injected(PlayableHandle* self, bool value) { HandleOps::SetDone(*self, value); }
void PlayableHandle_SetPropagateSetTime_Injected(PlayableHandle* self, bool value) { HandleOps::SetPropagateSetTime(*self, value); }
// Leads from a playable back to its graph, so a script holding only a playable handle can still
// make the graph calls above.
void PlayableHandle_GetGraph_Injected(PlayableHandle* self, PlayableGraphHandle* result) { *result = HandleOps::GetGraph(*self); }
int32_t PlayableHandle_GetInputCount_Injected(PlayableHandle* self) { return HandleOps::GetInputCount(*self); }
int32_t PlayableHandle_GetOutputCount_Injected(PlayableHandle* self) { return HandleOps::GetOutputCount(*self); }
void PlayableHandle_SetInputCount_Injected(PlayableHandle* self, int32_t count) { HandleOps::SetInputCount(*self, count); }
void PlayableHandle_SetOutputCount_Injected(PlayableHandle* self, int32_t count) { HandleOps::SetOutputCount(*self, count); }
void PlayableHandle_SetInputWeight_Injected(PlayableHandle* self, PlayableHandle* input, float weight)
{
    // Finds the input by the playable connected to it. Both arguments are playable handles, so
    // their order matters: first the one that owns the input, then the one that feeds it.
    HandleOps::SetInputWeight(*self, *input, weight);
}
// Walks against the flow of data, from a playable to what feeds the given input. The result is
// another playable handle, so a script can go on from there with the same calls.
void PlayableHandle_GetInputHandle_Injected(PlayableHandle* self, int32_t index, PlayableHandle* result)
{
    *result = HandleOps::GetInputHandle(*self, index);
}
// The mirror of the call above, towards whatever consumes the given output.
void PlayableHandle_GetOutputHandle_Injected(PlayableHandle* self, int32_t index, PlayableHandle* result)
{
    *result = HandleOps::GetOutputHandle(*self, index);
}
void PlayableHandle_SetInputWeightFromIndex_Injected(PlayableHandle* self, int32_t port, float weight)
{
    // Finds the input by port number, which needs no handle of the connected playable.
    HandleOps::SetInputWeightFromIndex(*self, port, weight);
}
// Weights are read by port only; there is no matching call that reads one by the connected
// playable's handle.
float PlayableHandle_GetInputWeightFromIndex_Injected(PlayableHandle* self, int32_t port) { return HandleOps::GetInputWeightFromIndex(*self, port); }

// The order of the entries differs from the order of the definitions above, and that does no harm:
// an entry ties name and function together by itself, so its position carries no meaning.
#define MORIX_PLAYABLE_HANDLE_CALLS(CALL)                                                                                                  \
    CALL("Playables.PlayableHandle", CanChangeInputs_Injected, PlayableHandle_CanChangeInputs_Injected)                                    \
    CALL("Playables.PlayableHandle", CanSetWeights_Injected, PlayableHandle_CanSetWeights_Injected)                                        \
    CALL("Playables.PlayableHandle", CanDestroy_Injected, PlayableHandle_CanDestroy_Injected)                                              \
    CALL("Playables.PlayableHandle", IsValid_Injected, PlayableHandle_IsValid_Injected)                                                    \
    CALL("Playables.PlayableHandle", GetPlayableType_Injected, PlayableHandle_GetPlayableType_Injected)                                    \
    CALL("Playables.PlayableHandle", SetScriptInstance_Injected, PlayableHandle_SetScriptInstance_Injected)                                \
    CALL("Playables.PlayableHandle", GetScriptInstance_Injected, PlayableHandle_GetScriptInstance_Injected)                                \
    CALL("Playables.PlayableHandle", GetPlayState_Injected, PlayableHandle_GetPlayState_Injected)                                          \
    CALL("Playables.PlayableHandle", Play_Injected, PlayableHandle_Play_Injected)                                                          \
    CALL("Playables.PlayableHandle", Pause_Injected, PlayableHandle_Pause_Injected)                                                        \
    CALL("Playables.PlayableHandle", GetSpeed_Injected, PlayableHandle_GetSpeed_Injected)                                                  \
    CALL("Playables.PlayableHandle", GetTime_Injected, PlayableHandle_GetTime_Injected)                                                    \
    CALL("Playables.PlayableHandle", GetDuration_Injected, PlayableHandle_GetDuration_Injected)                                            \
    CALL("Playables.PlayableHandle", GetDelay_Injected, PlayableHandle_GetDelay_Injected)                                                  \
    CALL("Playables.PlayableHandle", GetPreviousTime_Injected, PlayableHandle_GetPreviousTime_Injected)                                    \
    CALL("Playables.PlayableHandle", SetSpeed_Injected, PlayableHandle_SetSpeed_Injected)                                                  \
    CALL("Playables.PlayableHandle", SetTime_Injected, PlayableHandle_SetTime_Injected)                                                    \
    CALL("Playables.PlayableHandle", SetDuration_Injected, PlayableHandle_SetDuration_Injected)                                            \
    CALL("Playables.PlayableHandle", SetDelay_Injected, PlayableHandle_SetDelay_Injected)                                                  \
    CALL("Playables.PlayableHandle", IsDone_Injected, PlayableHandle_IsDone_Injected)                                                      \
    CALL("Playables.PlayableHandle", GetPropagateSetTime_Injected, PlayableHandle_GetPropagateSetTime_Injected)                            \
    CALL("Playables.PlayableHandle", IsDelayed_Injected, PlayableHandle_IsDelayed_Injected)                                                \
    CALL("Playables.PlayableHandle", SetDone_Injected, PlayableHandle_SetDone_Injected)                                                    \
    CALL("Playables.PlayableHandle", SetPropagateSetTime_Injected, PlayableHandle_SetPropagateSetTime_Injected)                            \
    CALL("Playables.PlayableHandle", GetGraph_Injected, PlayableHandle_GetGraph_Injected)                                                  \
    CALL("Playables.PlayableHandle", GetInputCount_Injected, PlayableHandle_GetInputCount_Injected)                                        \
    CALL("Playables.PlayableHandle", GetOutputCount_Injected, PlayableHandle_GetOutputCount_Injected)                                      \
    CALL("Playables.PlayableHandle", SetInputCount_Injected, PlayableHandle_SetInputCount_Injected)                                        \
    CALL("Playables.PlayableHandle", SetOutputCount_Injected, PlayableHandle_SetOutputCount_Injected)                                      \
    CALL("Playables.PlayableHandle", SetInputWeight_Injected, PlayableHandle_SetInputWeight_Injected)                                      \
    CALL("Playables.PlayableHandle", GetInputHandle_Injected, PlayableHandle_GetInputHandle_Injected)                                      \
    CALL("Playables.PlayableHandle", GetOutputHandle_Injected, PlayableHandle_GetOutputHandle_Injected)                                    \
    CALL("Playables.PlayableHandle", SetInputWeightFromIndex_Injected, PlayableHandle_SetInputWeightFromIndex_Injected)                    \
    CALL("Playables.PlayableHandle", GetInputWeightFromIndex_Injected, PlayableHandle_GetInputWeightFromIndex_Injected)
// The prefix must be unique among the groups, since all their tables share one unnamed namespace.
MORIX_DEFINE_BINDING_TABLES(kPlayableHandle, MORIX_PLAYABLE_HANDLE_CALLS)

// ---- PlayableOutputHandle

bool PlayableOutputHandle_IsValid_Injected(PlayableOutputHandle* self) { return OutputOps::IsValid(*self); }
// Comes back as a managed type object, so no wrapper is needed.
MonoObject* PlayableOutputHandle_GetPlayableOutputType_Injected(PlayableOutputHandle* self) { return OutputOps::GetPlayableOutputType(*self); }
MonoObject* PlayableOutputHandle_GetReferenceObject_Injected(PlayableOutputHandle* self)
{
    // The operation returns a native object, which a script cannot hold, so it is exchanged for
    // its wrapper. The inner call runs first: an invalid output raises before any wrapper is
    // looked up or made.
    return GetOrCreateManagedObject(OutputOps::GetReferenceObject(*self));
}
void PlayableOutputHandle_SetReferenceObject_Injected(PlayableOutputHandle* self, MonoObject* object)
{
    // A destroyed object arrives here as null, so passing one has the same effect as passing null.
    // The conversion may run ahead of the operation's handle check because it yields null instead
    // of raising and leaves nothing to release.
    OutputOps::SetReferenceObject(*self, NativeObjectOf(object));
}
// Returns the playable this output reads from, as a handle that the PlayableHandle calls accept.
void PlayableOutputHandle_GetSourcePlayable_Injected(PlayableOutputHandle* self, PlayableHandle* result)
{
    *result = OutputOps::GetSourcePlayable(*self);
}
void PlayableOutputHandle_SetSourcePlayable_Injected(PlayableOutputHandle* self, PlayableHandle* source)
{
    // Output and playable handles are different types, so unlike in ConnectInternal the compiler
    // catches swapped arguments.
    OutputOps::SetSourcePlayable(*self, *source);
}
int32_t PlayableOutputHandle_GetSourceInputPort_Injected(PlayableOutputHandle* self) { return OutputOps::GetSourceInputPort(*self); }
// The port is set apart from the source playable: neither call takes the other's value, so a
// script that changes both makes two calls.
void PlayableOutputHandle_SetSourceInputPort_Injected(PlayableOutputHandle* self, int32_t port) { OutputOps::SetSourceInputPort(*self, port); }
// The weight of the output itself, not to be confused with the input weights that PlayableHandle
// keeps per port.
float PlayableOutputHandle_GetWeight_Injected(PlayableOutputHandle* self) { return OutputOps::GetWeight(*self); }
void PlayableOutputHandle_SetWeight_Injected(PlayableOutputHandle* self, float weight) { OutputOps::SetWeight(*self, weight); }

// Does not hold all calls of this managed class: the two for user data stand in a list of their
// own further down, with their own Register function.
#define MORIX_PLAYABLE_OUTPUT_HANDLE_CALLS(CALL)                                                                                           \
    CALL("Playables.PlayableOutputHandle", IsValid_Injected, PlayableOutputHandle_IsValid_Injected)                                        \
    CALL("Playables.PlayableOutputHandle", GetPlayableOutputType_Injected, PlayableOutputHandle_GetPlayableOutputType_Injected)            \
    CALL("Playables.PlayableOutputHandle", GetReferenceObject_Injected, PlayableOutputHandle_GetReferenceObject_Injected)                  \
    CALL("Playables.PlayableOutputHandle", SetReferenceObject_Injected, PlayableOutputHandle_SetReferenceObject_Injected)                  \
    CALL("Playables.PlayableOutputHandle", GetSourcePlayable_Injected, PlayableOutputHandle_GetSourcePlayable_Injected)                    \
    CALL("Playables.PlayableOutputHandle", SetSourcePlayable_Injected, PlayableOutputHandle_SetSourcePlayable_Injected)                    \
    CALL("Playables.PlayableOutputHandle", GetSourceInputPort_Injected, PlayableOutputHandle_GetSourceInputPort_Injected)                  \
    CALL("Playables.PlayableOutputHandle", SetSourceInputPort_Injected, PlayableOutputHandle_SetSourceInputPort_Injected)                  \
    CALL("Playables.PlayableOutputHandle", GetWeight_Injected, PlayableOutputHandle_GetWeight_Injected)                                    \
    CALL("Playables.PlayableOutputHandle", SetWeight_Injected, PlayableOutputHandle_SetWeight_Injected)
// Builds the tables for the first of the two registrations of PlayableOutputHandle.
MORIX_DEFINE_BINDING_TABLES(kPlayableOutputHandle, MORIX_PLAYABLE_OUTPUT_HANDLE_CALLS)

// ---- CameraPlayable

MonoObject* CameraPlayable_GetCameraInternal(PlayableHandle* handle) { return GetOrCreateManagedObject(GetCameraPlayableCamera(*handle)); }

void CameraPlayable_SetCameraInternal(PlayableHandle* handle, MonoObject* camera)
{
    // The camera is passed on as a plain Object. No test that it really is a camera takes place
    // here, so narrowing the type is up to the function called.
    SetCameraPlayableCamera(*handle, NativeObjectOf(camera));
}

bool CameraPlayable_InternalCreateCameraPlayable(PlayableGraphHandle* graph, MonoObject* camera, PlayableHandle* handle)
{
    // The handle is passed as a pointer, not dereferenced, because the native function fills it in
    // itself. The bool tells the script whether there is a new playable to use.
    return CreateCameraPlayable(*graph, NativeObjectOf(camera), handle);
}

// A handle holds a node and a version but no kind, so a script has to ask before it treats a
// general playable handle as a camera playable.
bool CameraPlayable_ValidateType(PlayableHandle* handle) { return IsCameraPlayable(*handle); }

// These names have no "_Injected" ending: the methods take the handle as an ordinary argument, and
// the functions follow the managed parameter order.
#define MORIX_CAMERA_PLAYABLE_CALLS(CALL)                                                                                                  \
    CALL("Experimental.Playables.CameraPlayable", GetCameraInternal, CameraPlayable_GetCameraInternal)                                     \
    CALL("Experimental.Playables.CameraPlayable", SetCameraInternal, CameraPlayable_SetCameraInternal)                                     \
    CALL("Experimental.Playables.CameraPlayable", InternalCreateCameraPlayable, CameraPlayable_InternalCreateCameraPlayable)               \
    CALL("Experimental.Playables.CameraPlayable", ValidateType, CameraPlayable_ValidateType)
// Tables for the camera calls, used by RegisterCameraPlayableBindings.
MORIX_DEFINE_BINDING_TABLES(kCameraPlayable, MORIX_CAMERA_PLAYABLE_CALLS)

// ---- MaterialEffectPlayable

bool MaterialEffectPlayable_InternalCreateMaterialEffectPlayable(PlayableGraphHandle* graph, MonoObject* material, int32_t pass,
                                                                 PlayableHandle* handle)
{
    // Material and pass are given together at creation; afterwards each has its own setter below.
    return CreateMaterialEffectPlayable(*graph, NativeObjectOf(material), pass, handle);
}

MonoObject* MaterialEffectPlayable_GetMaterialInternal(PlayableHandle* handle)
{
    // The native material is exchanged for its managed wrapper, and a playable without a material
    // gives the script null.
    return GetOrCreateManagedObject(GetMaterialEffectPlayableMaterial(*handle));
}

void MaterialEffectPlayable_SetMaterialInternal(PlayableHandle* handle, MonoObject* material)
{
    // A null and a destroyed material look the same from here on: both reach the native setter as
    // null.
    SetMaterialEffectPlayableMaterial(*handle, NativeObjectOf(material));
}

int32_t MaterialEffectPlayable_GetPassInternal(PlayableHandle* handle) { return GetMaterialEffectPlayablePass(*handle); }
// The pass is not compared with the material's passes here; the number goes on as the script gave
// it.
void MaterialEffectPlayable_SetPassInternal(PlayableHandle* handle, int32_t pass) { SetMaterialEffectPlayablePass(*handle, pass); }
// The same question as for camera playables, asked for this kind.
bool MaterialEffectPlayable_ValidateType(PlayableHandle* handle) { return IsMaterialEffectPlayable(*handle); }

// The long entry breaks after the method name. The backslash has to end every line but the last,
// or the list would stop there and the remaining entries would become stray code.
#define MORIX_MATERIAL_EFFECT_PLAYABLE_CALLS(CALL)                                                                                         \
    CALL("Experimental.Playables.MaterialEffectPlayable", InternalCreateMaterialEffectPlayable,                                            \
         MaterialEffectPlayable_InternalCreateMaterialEffectPlayable)                                                                      \
    CALL("Experimental.Playables.MaterialEffectPlayable", GetMaterialInternal, MaterialEffectPlayable_GetMaterialInternal)                 \
    CALL("Experimental.Playables.MaterialEffectPlayable", SetMaterialInternal, MaterialEffectPlayable_SetMaterialInternal)                 \
    CALL("Experimental.Playables.MaterialEffectPlayable", GetPassInternal, MaterialEffectPlayable_GetPassInternal)                         \
    CALL("Experimental.Playables.MaterialEffectPlayable", SetPassInternal, MaterialEffectPlayable_SetPassInternal)                         \
    CALL("Experimental.Playables.MaterialEffectPlayable", ValidateType, MaterialEffectPlayable_ValidateType)
// Tables for the material effect calls, used by RegisterMaterialEffectPlayableBindings.
MORIX_DEFINE_BINDING_TABLES(kMaterialEffectPlayable, MORIX_MATERIAL_EFFECT_PLAYABLE_CALLS)

// ---- TextureMixerPlayable

bool TextureMixerPlayable_CreateTextureMixerPlayableInternal(PlayableGraphHandle* graph, PlayableHandle* handle)
{
    // Needs nothing but the graph. This group offers creation only, so ports, connections and
    // weights of the mixer are handled through the general graph and handle calls.
    return CreateTextureMixerPlayable(*graph, handle);
}

// A single entry, yet it goes through the same macro, so that registration works the same way for
// every group.
#define MORIX_TEXTURE_MIXER_PLAYABLE_CALLS(CALL)                                                                                           \
    CALL("Experimental.Playables.TextureMixerPlayable", CreateTextureMixerPlayableInternal,                                                \
         TextureMixerPlayable_CreateTextureMixerPlayableInternal)
MORIX_DEFINE_BINDING_TABLES(kTextureMixerPlayable, MORIX_TEXTURE_MIXER_PLAYABLE_CALLS)

// ---- TexturePlayableGraphExtensions

bool TexturePlayableGraphExtensions_InternalCreateTextureOutput(PlayableGraphHandle* graph, MonoString* name, PlayableOutputHandle* handle)
{
    // Checked before the name is converted, as for script outputs, so that no String is alive when
    // an invalid graph raises.
    CheckPlayableGraphValid(*graph);
    const String text = ConvertManagedStringArgument(name);
    // `handle` goes on as a pointer for the native function to fill, while `text` stays alive
    // until the call is over.
    return CreateTexturePlayableOutput(*graph, text.c_str(), handle);
}

// The managed class only extends the graph, so the graph comes as an explicit first argument and
// the entry stands under the extension class, not under PlayableGraph.
#define MORIX_TEXTURE_PLAYABLE_GRAPH_EXTENSIONS_CALLS(CALL)                                                                                \
    CALL("Experimental.Playables.TexturePlayableGraphExtensions", InternalCreateTextureOutput,                                             \
         TexturePlayableGraphExtensions_InternalCreateTextureOutput)
MORIX_DEFINE_BINDING_TABLES(kTexturePlayableGraphExtensions, MORIX_TEXTURE_PLAYABLE_GRAPH_EXTENSIONS_CALLS)

// ---- PlayableOutputHandle's user data (the second PlayableOutputHandle registrar)

MonoObject* PlayableOutputHandle_INTERNAL_CALL_GetInternalUserData(PlayableOutputHandle* output)
{
    // No operation of OutputOps stands behind the user data calls, so the check is made here. It
    // must come first, because the pointer from FromHandle is dereferenced at once.
    CheckPlayableOutputValid(*output);
    // The native side does not know the type of the user data. The cast back is right only as long
    // as a MonoObject is what was stored, which is what the setter below does.
    return static_cast<MonoObject*>(PlayableOutput::FromHandle(*output)->GetUserData());
}

void PlayableOutputHandle_INTERNAL_CALL_SetInternalUserData(PlayableOutputHandle* output, MonoObject* data)
{
    // The same guard as in the getter: an invalid output raises here and nothing is stored.
    CheckPlayableOutputValid(*output);
    // Stores the pointer to the managed object itself with no conversion, which is what lets the
    // getter hand it straight back.
    PlayableOutput::FromHandle(*output)->SetUserData(data);
}

// Uses the same managed class name as the earlier output list. The entries do not collide because
// the method names differ.
#define MORIX_PLAYABLE_OUTPUT_USER_DATA_CALLS(CALL)                                                                                        \
    CALL("Playables.PlayableOutputHandle", INTERNAL_CALL_GetInternalUserData, PlayableOutputHandle_INTERNAL_CALL_GetInternalUserData)     \
    CALL("Playables.PlayableOutputHandle", INTERNAL_CALL_SetInternalUserData, PlayableOutputHandle_INTERNAL_CALL_SetInternalUserData)
// A prefix of its own is needed, since kPlayableOutputHandle already names the tables of the first
// list.
MORIX_DEFINE_BINDING_TABLES(kPlayableOutputUserData, MORIX_PLAYABLE_OUTPUT_USER_DATA_CALLS)

// ---- TexturePlayableOutput

MonoObject* TexturePlayableOutput_InternalGetTarget(PlayableOutputHandle* output)
{
    // Reads the native target of the output and exchanges it for its wrapper; an output without a
    // target gives null.
    return GetOrCreateManagedObject(GetTexturePlayableOutputTarget(*output));
}

void TexturePlayableOutput_InternalSetTarget(PlayableOutputHandle* output, MonoObject* target)
{
    // The target is handed on as a plain Object, so its kind is not tested here. A destroyed
    // target counts as null and is passed as such.
    SetTexturePlayableOutputTarget(*output, NativeObjectOf(target));
}

#define MORIX_TEXTURE_PLAYABLE_OUTPUT_CALLS(CALL)                                                                                          \
    CALL("Experimental.Playables.TexturePlayableOutput", InternalGetTarget, TexturePlayableOutput_InternalGetTarget)                       \
    CALL("Experimental.Playables.TexturePlayableOutput", InternalSetTarget, TexturePlayableOutput_InternalSetTarget)
// Tables for the last group, used by RegisterTexturePlayableOutputBindings.
MORIX_DEFINE_BINDING_TABLES(kTexturePlayableOutput, MORIX_TEXTURE_PLAYABLE_OUTPUT_CALLS)
} // namespace

// The tables are local to this source file, so these Register functions are the only way to them
// from outside. Each must pass the names and functions of the same prefix: a mixed pair would tie
// script names to the wrong functions.
void RegisterPlayableGraphBindings() { RegisterInternalCallTable(kPlayableGraphNames, kPlayableGraphFunctions); }
void RegisterPlayableHandleBindings() { RegisterInternalCallTable(kPlayableHandleNames, kPlayableHandleFunctions); }
void RegisterPlayableOutputHandleBindings() { RegisterInternalCallTable(kPlayableOutputHandleNames, kPlayableOutputHandleFunctions); }
// Completes PlayableOutputHandle. A script can use the whole class only after both this and the
// registration above have run, and neither calls the other.
void RegisterPlayableOutputHandle2Bindings() { RegisterInternalCallTable(kPlayableOutputUserDataNames, kPlayableOutputUserDataFunctions); }
void RegisterCameraPlayableBindings() { RegisterInternalCallTable(kCameraPlayableNames, kCameraPlayableFunctions); }
void RegisterMaterialEffectPlayableBindings() { RegisterInternalCallTable(kMaterialEffectPlayableNames, kMaterialEffectPlayableFunctions); }
void RegisterTextureMixerPlayableBindings() { RegisterInternalCallTable(kTextureMixerPlayableNames, kTextureMixerPlayableFunctions); }
// Registers the creation of texture outputs only; reading or setting their target needs
// RegisterTexturePlayableOutputBindings as well.
void RegisterTexturePlayableGraphExtensionsBindings()
{
    RegisterInternalCallTable(kTexturePlayableGraphExtensionsNames, kTexturePlayableGraphExtensionsFunctions);
}
void RegisterTexturePlayableOutputBindings() { RegisterInternalCallTable(kTexturePlayableOutputNames, kTexturePlayableOutputFunctions); }
} // namespace morix
