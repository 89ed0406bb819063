// The internal calls of "MorixEngine.Playables.PlayableHandle" (restriction queries), the user
// data of "MorixEngine.Playables.PlayableOutputHandle", of the
// experimental texture playables ("CameraPlayable", "MaterialEffectPlayable", "TextureMixerPlayable",
// "TexturePlayableGraphExtensions", "TexturePlayableOutput"): the core module's playables.
// Handles arrive by reference in their native layout (node, version). Every call checks its handles
// first (PlayableChecks.h), which throws and does not return; a script's string is converted
// only after the checks, since a throw runs no destructors. Main thread.
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/PlayableChecks.h"

namespace morix
{
namespace
{
Object* NativeObjectOf(MonoObject* managed) { return NativeOfManaged<Object>(managed); }
// ---- PlayableHandle

bool PlayableHandle_CanChangeInputs_Injected(PlayableHandle* self)
{
    CheckPlayableValid(*self, false);
    return PlayableCanChangeInputs(*self);
}

bool PlayableHandle_CanSetWeights_Injected(PlayableHandle* self)
{
    CheckPlayableValid(*self, false);
    return PlayableCanSetWeights(*self);
}

bool PlayableHandle_CanDestroy_Injected(PlayableHandle* self)
{
    CheckPlayableValid(*self, false);
    return PlayableCanDestroy(*self);
}

#define MORIX_PLAYABLE_HANDLE_CALLS(CALL)                                                                                                  \
    CALL("Playables.PlayableHandle", CanChangeInputs_Injected, PlayableHandle_CanChangeInputs_Injected)                                    \
    CALL("Playables.PlayableHandle", CanSetWeights_Injected, PlayableHandle_CanSetWeights_Injected)                                        \
    CALL("Playables.PlayableHandle", CanDestroy_Injected, PlayableHandle_CanDestroy_Injected)
MORIX_DEFINE_BINDING_TABLES(kPlayableHandle, MORIX_PLAYABLE_HANDLE_CALLS)

// ---- CameraPlayable

MonoObject* CameraPlayable_GetCameraInternal(PlayableHandle* handle) { return GetOrCreateManagedObject(GetCameraPlayableCamera(*handle)); }

void CameraPlayable_SetCameraInternal(PlayableHandle* handle, MonoObject* camera)
{
    SetCameraPlayableCamera(*handle, NativeObjectOf(camera));
}

bool CameraPlayable_InternalCreateCameraPlayable(PlayableGraphHandle* graph, MonoObject* camera, PlayableHandle* handle)
{
    return CreateCameraPlayable(*graph, NativeObjectOf(camera), handle);
}

bool CameraPlayable_ValidateType(PlayableHandle* handle) { return IsCameraPlayable(*handle); }

#define MORIX_CAMERA_PLAYABLE_CALLS(CALL)                                                                                                  \
    CALL("Experimental.Playables.CameraPlayable", GetCameraInternal, CameraPlayable_GetCameraInternal)                                     \
    CALL("Experimental.Playables.CameraPlayable", SetCameraInternal, CameraPlayable_SetCameraInternal)                                     \
    CALL("Experimental.Playables.CameraPlayable", InternalCreateCameraPlayable, CameraPlayable_InternalCreateCameraPlayable)               \
    CALL("Experimental.Playables.CameraPlayable", ValidateType, CameraPlayable_ValidateType)
MORIX_DEFINE_BINDING_TABLES(kCameraPlayable, MORIX_CAMERA_PLAYABLE_CALLS)

// ---- MaterialEffectPlayable

bool MaterialEffectPlayable_InternalCreateMaterialEffectPlayable(PlayableGraphHandle* graph, MonoObject* material, int32_t pass,
                                                                 PlayableHandle* handle)
{
    return CreateMaterialEffectPlayable(*graph, NativeObjectOf(material), pass, handle);
}

MonoObject* MaterialEffectPlayable_GetMaterialInternal(PlayableHandle* handle)
{
    return GetOrCreateManagedObject(GetMaterialEffectPlayableMaterial(*handle));
}

void MaterialEffectPlayable_SetMaterialInternal(PlayableHandle* handle, MonoObject* material)
{
    SetMaterialEffectPlayableMaterial(*handle, NativeObjectOf(material));
}

int32_t MaterialEffectPlayable_GetPassInternal(PlayableHandle* handle) { return GetMaterialEffectPlayablePass(*handle); }
void MaterialEffectPlayable_SetPassInternal(PlayableHandle* handle, int32_t pass) { SetMaterialEffectPlayablePass(*handle, pass); }
bool MaterialEffectPlayable_ValidateType(PlayableHandle* handle) { return IsMaterialEffectPlayable(*handle); }

#define MORIX_MATERIAL_EFFECT_PLAYABLE_CALLS(CALL)                                                                                         \
    CALL("Experimental.Playables.MaterialEffectPlayable", InternalCreateMaterialEffectPlayable,                                            \
         MaterialEffectPlayable_InternalCreateMaterialEffectPlayable)                                                                      \
    CALL("Experimental.Playables.MaterialEffectPlayable", GetMaterialInternal, MaterialEffectPlayable_GetMaterialInternal)                 \
    CALL("Experimental.Playables.MaterialEffectPlayable", SetMaterialInternal, MaterialEffectPlayable_SetMaterialInternal)                 \
    CALL("Experimental.Playables.MaterialEffectPlayable", GetPassInternal, MaterialEffectPlayable_GetPassInternal)                         \
    CALL("Experimental.Playables.MaterialEffectPlayable", SetPassInternal, MaterialEffectPlayable_SetPassInternal)                         \
    CALL("Experimental.Playables.MaterialEffectPlayable", ValidateType, MaterialEffectPlayable_ValidateType)
MORIX_DEFINE_BINDING_TABLES(kMaterialEffectPlayable, MORIX_MATERIAL_EFFECT_PLAYABLE_CALLS)

// ---- TextureMixerPlayable

bool TextureMixerPlayable_CreateTextureMixerPlayableInternal(PlayableGraphHandle* graph, PlayableHandle* handle)
{
    return CreateTextureMixerPlayable(*graph, handle);
}

#define MORIX_TEXTURE_MIXER_PLAYABLE_CALLS(CALL)                                                                                           \
    CALL("Experimental.Playables.TextureMixerPlayable", CreateTextureMixerPlayableInternal,                                                \
         TextureMixerPlayable_CreateTextureMixerPlayableInternal)
MORIX_DEFINE_BINDING_TABLES(kTextureMixerPlayable, MORIX_TEXTURE_MIXER_PLAYABLE_CALLS)

// ---- TexturePlayableGraphExtensions

bool TexturePlayableGraphExtensions_InternalCreateTextureOutput(PlayableGraphHandle* graph, MonoString* name, PlayableOutputHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    const String text = ConvertManagedStringArgument(name);
    return CreateTexturePlayableOutput(*graph, text.c_str(), handle);
}

#define MORIX_TEXTURE_PLAYABLE_GRAPH_EXTENSIONS_CALLS(CALL)                                                                                \
    CALL("Experimental.Playables.TexturePlayableGraphExtensions", InternalCreateTextureOutput,                                             \
         TexturePlayableGraphExtensions_InternalCreateTextureOutput)
MORIX_DEFINE_BINDING_TABLES(kTexturePlayableGraphExtensions, MORIX_TEXTURE_PLAYABLE_GRAPH_EXTENSIONS_CALLS)

// ---- PlayableOutputHandle's user data (the second PlayableOutputHandle registrar)

MonoObject* PlayableOutputHandle_INTERNAL_CALL_GetInternalUserData(PlayableOutputHandle* output)
{
    CheckPlayableOutputValid(*output);
    return static_cast<MonoObject*>(PlayableOutput::FromHandle(*output)->GetUserData());
}

void PlayableOutputHandle_INTERNAL_CALL_SetInternalUserData(PlayableOutputHandle* output, MonoObject* data)
{
    CheckPlayableOutputValid(*output);
    PlayableOutput::FromHandle(*output)->SetUserData(data);
}

#define MORIX_PLAYABLE_OUTPUT_USER_DATA_CALLS(CALL)                                                                                        \
    CALL("Playables.PlayableOutputHandle", INTERNAL_CALL_GetInternalUserData, PlayableOutputHandle_INTERNAL_CALL_GetInternalUserData)     \
    CALL("Playables.PlayableOutputHandle", INTERNAL_CALL_SetInternalUserData, PlayableOutputHandle_INTERNAL_CALL_SetInternalUserData)
MORIX_DEFINE_BINDING_TABLES(kPlayableOutputUserData, MORIX_PLAYABLE_OUTPUT_USER_DATA_CALLS)

// ---- TexturePlayableOutput

MonoObject* TexturePlayableOutput_InternalGetTarget(PlayableOutputHandle* output)
{
    return GetOrCreateManagedObject(GetTexturePlayableOutputTarget(*output));
}

void TexturePlayableOutput_InternalSetTarget(PlayableOutputHandle* output, MonoObject* target)
{
    SetTexturePlayableOutputTarget(*output, NativeObjectOf(target));
}

#define MORIX_TEXTURE_PLAYABLE_OUTPUT_CALLS(CALL)                                                                                          \
    CALL("Experimental.Playables.TexturePlayableOutput", InternalGetTarget, TexturePlayableOutput_InternalGetTarget)                       \
    CALL("Experimental.Playables.TexturePlayableOutput", InternalSetTarget, TexturePlayableOutput_InternalSetTarget)
MORIX_DEFINE_BINDING_TABLES(kTexturePlayableOutput, MORIX_TEXTURE_PLAYABLE_OUTPUT_CALLS)
} // namespace

void RegisterPlayableHandleBindings() { RegisterInternalCallTable(kPlayableHandleNames, kPlayableHandleFunctions); }
void RegisterPlayableOutputHandle2Bindings() { RegisterInternalCallTable(kPlayableOutputUserDataNames, kPlayableOutputUserDataFunctions); }
void RegisterCameraPlayableBindings() { RegisterInternalCallTable(kCameraPlayableNames, kCameraPlayableFunctions); }
void RegisterMaterialEffectPlayableBindings() { RegisterInternalCallTable(kMaterialEffectPlayableNames, kMaterialEffectPlayableFunctions); }
void RegisterTextureMixerPlayableBindings() { RegisterInternalCallTable(kTextureMixerPlayableNames, kTextureMixerPlayableFunctions); }
void RegisterTexturePlayableGraphExtensionsBindings()
{
    RegisterInternalCallTable(kTexturePlayableGraphExtensionsNames, kTexturePlayableGraphExtensionsFunctions);
}
void RegisterTexturePlayableOutputBindings() { RegisterInternalCallTable(kTexturePlayableOutputNames, kTexturePlayableOutputFunctions); }
} // namespace morix
