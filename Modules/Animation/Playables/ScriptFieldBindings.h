#pragma once
// The float curves of a clip driving fields of a script playable's managed object: each curve
// whose attribute names a float, double or boolean field (a '.' path through value-type fields
// allowed) becomes one entry {curve copy, field binding}; ApplyAll evaluates every entry at the
// playable's time and stores it into the object, in entry order (a later entry on the same field
// wins). Curves whose attribute does not resolve are skipped without a message.
//
// Threads: main thread (creation resolves fields on the runtime; ApplyAll touches only the
// object's memory).

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/Services/ScriptFieldBinding.h"

namespace morix
{
class AnimationClip;
struct AnimationModuleInterface;

struct ScriptFieldCurveBinding
{
    AnimationCurve curve{kMemAnimation};
    ScriptFieldBinding field;

    // A copy of the curve: keys, both cached segments, wrap modes and rotation order.
    void Init(const AnimationCurve& source);
    // Null memory: nothing. One key gives its value without evaluating.
    void Apply(void* objectMemory, float time);
};

struct ScriptFieldBindings
{
    dynamic_array<ScriptFieldCurveBinding> entries{kMemAnimation};
};

// Null for a null clip; else a record under "Animation" holding an entry per bindable float curve.
ScriptFieldBindings* NewScriptFieldBindings(AnimationClip* clip, MonoObject* object);
// Appends an entry per float curve of the clip whose attribute binds on the object.
void AddClipCurves(ScriptFieldBindings& bindings, AnimationClip& clip, MonoObject* object);
// Appends one entry when the path binds; false (nothing added) otherwise.
bool AddCurve(ScriptFieldBindings& bindings, const AnimationCurve& curve, const char* path, MonoObject* object);
void ApplyAll(const ScriptFieldBindings* bindings, MonoObject* object, float time);
void Clear(ScriptFieldBindings& bindings);
void DestroyScriptFieldBindings(ScriptFieldBindings* bindings);

// The module interface's members for script playables: create (clip, behaviour object), update
// (with the playable's time) and release.
void InstallScriptFieldBindingHooks(AnimationModuleInterface& record);
} // namespace morix
