/*
 * Ties a clip's float curves to fields of a managed object and writes the curves' values into it
 * at a given time. Field paths are resolved once, when entries are added, so ApplyAll does no
 * lookup by name. The module interface reaches this through three hooks that create, update and
 * release a record as an untyped pointer.
 */
#include "Modules/Animation/Playables/ScriptFieldBindings.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
void ScriptFieldCurveBinding::Init(const AnimationCurve& source) { curve = source; }

void ScriptFieldCurveBinding::Apply(void* objectMemory, float time)
{
    // An empty curve leaves the field as it is instead of writing 0.
    if (objectMemory == nullptr || curve.GetKeyCount() == 0)
        return;
    const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(time);
    field.SetValue(objectMemory, value);
}

ScriptFieldBindings* NewScriptFieldBindings(AnimationClip* clip, MonoObject* object)
{
    if (clip == nullptr)
        return nullptr;
    void* block = MORIX_MALLOC_ALIGNED(kMemAnimation, sizeof(ScriptFieldBindings), 16);
    if (block == nullptr)
        return nullptr;
    // Built in place in a raw block, so it must be released by DestroyScriptFieldBindings, which
    // runs the destructor and frees under the same memory label.
    ScriptFieldBindings* bindings = new (block) ScriptFieldBindings();
    AddClipCurves(*bindings, *clip, object);
    return bindings;
}

void AddClipCurves(ScriptFieldBindings& bindings, AnimationClip& clip, MonoObject* object)
{
    for (const FloatCurve& floatCurve : clip.GetFloatCurves())
        AddCurve(bindings, floatCurve.curve, floatCurve.attribute.c_str(), object);
}

bool AddCurve(ScriptFieldBindings& bindings, const AnimationCurve& curve, const char* path, MonoObject* object)
{
    ScriptFieldBinding field;
    // Bound into a local first, so a path that does not resolve leaves no half-made entry behind.
    if (!BindScriptField(path, object, field))
        return false;
    ScriptFieldCurveBinding& entry = bindings.entries.emplace_back();
    entry.Init(curve);
    entry.field = field;
    return true;
}

void ApplyAll(const ScriptFieldBindings* bindings, MonoObject* object, float time)
{
    if (bindings == nullptr || object == nullptr)
        return;
    for (const ScriptFieldCurveBinding& entry : bindings->entries)
        const_cast<ScriptFieldCurveBinding&>(entry).Apply(object, time);
}

void Clear(ScriptFieldBindings& bindings) { bindings.entries.clear(); }

void DestroyScriptFieldBindings(ScriptFieldBindings* bindings)
{
    if (bindings == nullptr)
        return;
    bindings->~ScriptFieldBindings();
    MORIX_FREE(kMemAnimation, bindings);
}

// Lambdas without captures convert to plain function pointers. Each cast back from void* must name
// the type that was passed in or that the create hook returned.
void InstallScriptFieldBindingHooks(AnimationModuleInterface& record)
{
    record.CreatePlayableBinding = [](void* argument, void* behaviour) -> void* {
        return NewScriptFieldBindings(static_cast<AnimationClip*>(argument), static_cast<MonoObject*>(behaviour));
    };
    record.UpdatePlayableBinding = [](void* binding, void* behaviour, float time) {
        ApplyAll(static_cast<ScriptFieldBindings*>(binding), static_cast<MonoObject*>(behaviour), time);
    };
    record.ReleasePlayableBinding = [](void* binding) { DestroyScriptFieldBindings(static_cast<ScriptFieldBindings*>(binding)); };
}
} // namespace morix
