// The audio module's registrars and what the calls share.
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"

namespace morix
{
namespace
{
using namespace audio_bindings;

// Each names array and the functions array after it expand the same call list, so index i in one
// belongs to index i in the other. The closing nullptr marks the end and also keeps the array
// valid for an empty list.
const char* const kAudioMainNames[] = {MORIX_AUDIO_MAIN_CALLS(MORIX_AUDIO_CALL_NAME) nullptr};
const void* const kAudioMainFunctions[] = {MORIX_AUDIO_MAIN_CALLS(MORIX_AUDIO_CALL_FUNCTION) nullptr};
const char* const kAudioMixerNames[] = {MORIX_AUDIO_MIXER_CALLS(MORIX_AUDIO_CALL_NAME) nullptr};
const void* const kAudioMixerFunctions[] = {MORIX_AUDIO_MIXER_CALLS(MORIX_AUDIO_CALL_FUNCTION) nullptr};
const char* const kMovieTextureNames[] = {MORIX_AUDIO_MOVIE_TEXTURE_CALLS(MORIX_AUDIO_CALL_NAME) nullptr};
const void* const kMovieTextureFunctions[] = {MORIX_AUDIO_MOVIE_TEXTURE_CALLS(MORIX_AUDIO_CALL_FUNCTION) nullptr};
const char* const kWebCamTextureNames[] = {MORIX_AUDIO_WEBCAM_TEXTURE_CALLS(MORIX_AUDIO_CALL_NAME) nullptr};
const void* const kWebCamTextureFunctions[] = {MORIX_AUDIO_WEBCAM_TEXTURE_CALLS(MORIX_AUDIO_CALL_FUNCTION) nullptr};
} // namespace

// Names and functions must come from the same pair; mixing two pairs would bind names to functions
// of another signature.
void RegisterAudioMainBindings() { RegisterInternalCallTable(kAudioMainNames, kAudioMainFunctions); }
void RegisterAudioMixerBindings() { RegisterInternalCallTable(kAudioMixerNames, kAudioMixerFunctions); }
void RegisterMovieTextureBindings() { RegisterInternalCallTable(kMovieTextureNames, kMovieTextureFunctions); }
void RegisterWebCamTextureBindings() { RegisterInternalCallTable(kWebCamTextureNames, kWebCamTextureFunctions); }

void RegisterAudioMixerSnapshotBindings()
{
// Registers row by row instead of through a table. A row with class "Clip" and method Load is
// registered as "MorixEngine.Clip::Load". The macro carries its own semicolon, so the lists need
// no separators, and it has to stay defined until the last registrar below.
#define MORIX_AUDIO_REGISTER_CALL(klass, method, function, signature)                                                                       \
    RegisterInternalCall("MorixEngine." klass "::" #method, reinterpret_cast<const void*>(&function));
    MORIX_AUDIO_MIXER_SNAPSHOT_CALLS(MORIX_AUDIO_REGISTER_CALL)
}

void RegisterAudioMixerGroupBindings() { MORIX_AUDIO_MIXER_GROUP_CALLS(MORIX_AUDIO_REGISTER_CALL) }
void RegisterAudioPlayableOutputBindings() { MORIX_AUDIO_PLAYABLE_OUTPUT_CALLS(MORIX_AUDIO_REGISTER_CALL) }
void RegisterAudioClipPlayableBindings() { MORIX_AUDIO_CLIP_PLAYABLE_CALLS(MORIX_AUDIO_REGISTER_CALL) }
void RegisterAudioMixerPlayableBindings() { MORIX_AUDIO_MIXER_PLAYABLE_CALLS(MORIX_AUDIO_REGISTER_CALL) }
void RegisterAudioPlayableGraphExtensionsBindings() { MORIX_AUDIO_PLAYABLE_GRAPH_EXTENSIONS_CALLS(MORIX_AUDIO_REGISTER_CALL) }
void RegisterAudioRendererBindings() { MORIX_AUDIO_RENDERER_CALLS(MORIX_AUDIO_REGISTER_CALL) }
#undef MORIX_AUDIO_REGISTER_CALL

// Entry i here pairs with entry i of GetAudioMainBindingFunctions; read up to the null entry, as
// no count is returned.
const char* const* GetAudioMainBindingNames() { return kAudioMainNames; }
const void* const* GetAudioMainBindingFunctions() { return kAudioMainFunctions; }
} // namespace morix

namespace morix::audio_bindings
{
// Makes the managed object first and the native copy second, then joins them. The caller's curve
// is not tied to the result, so either can change or go without the other.
MonoObject* NewManagedCurveCopy(const AnimationCurve& curve)
{
    MonoClass* klass = GetEngineClass(kEngineClassAnimationCurve);
    MonoObject* managed = klass != nullptr ? NewManagedObject(klass) : nullptr;
    // Leaving before the native copy is allocated means that a failure has nothing to free.
    if (managed == nullptr)
        return nullptr;
    // Freed by the managed curve's finalizer under the label its constructor uses.
    AnimationCurve* copy = MORIX_NEW(AnimationCurve, kMemScriptingNativeRuntime, curve);
    // The copy starts with its cache invalidated, so its first use does not rest on state taken
    // over from the source curve.
    copy->InvalidateCache();
    // From here on the managed object owns the copy, and native code must not delete it.
    SetManagedObjectNativePointer(managed, copy);
    return managed;
}

int32_t ManagedCurveKeyCount(MonoObject* curve)
{
    const AnimationCurve* native = NativeOfManaged<AnimationCurve>(curve);
    // Having no native curve counts as having no keys, so a caller cannot tell it from an empty
    // curve by this number.
    return native != nullptr ? native->GetKeyCount() : 0;
}
} // namespace morix::audio_bindings
