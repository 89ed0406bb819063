// The internal calls of "MorixEngine.LensFlare", "MorixEngine.Projector" and
// "MorixEngine.Skybox", parts of the registrar of "LensFlare, Light, MeshFilter, ...". The lens
// flare's setters push the new values to its flare entry; a projector's planes, field of view,
// aspect and size are stored and then kept apart and away from zero by its consistency check,
// its ignored layers and material stored as given; the skybox's material is its own sky. A
// null or dead component throws "NullReferenceException" without a message; object arguments
// may be null. Main thread.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/LensFlareBindings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/Settings/Skybox.h"

namespace morix
{
namespace
{
// Connects the script properties of lens flares, projectors and skyboxes to their native
// components. Calls follow one path: the managed object is resolved to its native component, which
// throws if there is none, and then a getter or setter is called on it. Referenced assets are
// converted in both directions, to a managed object when read and to a native pointer when
// assigned. Projector numbers take one more step, a consistency check after each store. Each
// component has its own call list, tables and registrar, so the three can be registered
// independently.
LensFlare& FlareOf(MonoObject* self) { return NativeThisOrThrow<LensFlare>(self); }
float LensFlare_get_brightness(MonoObject* self) { return FlareOf(self).GetBrightness(); }
void LensFlare_set_brightness(MonoObject* self, float value) { FlareOf(self).SetBrightness(value); }
float LensFlare_get_fadeSpeed(MonoObject* self) { return FlareOf(self).GetFadeSpeed(); }
void LensFlare_set_fadeSpeed(MonoObject* self, float value) { FlareOf(self).SetFadeSpeed(value); }
// Colours pass through a pointer instead of a return value. The call list binds this function and
// its setter under names ending in _Injected, so the managed and native names differ here.
void LensFlare_get_color(MonoObject* self, ColorRGBA* result) { *result = FlareOf(self).GetColor(); }
void LensFlare_set_color(MonoObject* self, const ColorRGBA* value) { FlareOf(self).SetColor(*value); }
// Goes through the managed wrapper of the native flare, created if there isn't one yet.
MonoObject* LensFlare_get_flare(MonoObject* self) { return GetOrCreateManagedObject(FlareOf(self).GetFlare()); }
void LensFlare_set_flare(MonoObject* self, MonoObject* flare) { FlareOf(self).SetFlare(NativeOfManaged<Flare>(flare)); }

// Every projector function goes through here first, so a null or dead projector throws before any
// value is stored or checked.
Projector& ProjectorOf(MonoObject* self) { return NativeThisOrThrow<Projector>(self); }

// Stores the value, then keeps the projection sound.
#define MORIX_PROJECTOR_CHECKED(property, Type, Getter, Setter)                                                                            \
    Type Projector_get_##property(MonoObject* self) { return ProjectorOf(self).Getter(); }                                              \
    void Projector_set_##property(MonoObject* self, Type value)                                                                            \
    {                                                                                                                                      \
        Projector& projector = ProjectorOf(self);                                                                                          \
        projector.Setter(value);                                                                                                           \
        projector.CheckConsistency();                                                                                                      \
    }
// Each line defines a getter and a setter whose names are pasted together from the first argument,
// which must therefore match the spelling in the call list. Since the check runs after every
// single store, it sees intermediate states: with far at 20, assigning near 50 and then far 100
// has it examine 50 against 20 first. A getter may thus return something other than the value just
// assigned, and a script moving both planes outwards should assign far first.
MORIX_PROJECTOR_CHECKED(nearClipPlane, float, GetNearClipPlane, SetNearClipPlane)
MORIX_PROJECTOR_CHECKED(farClipPlane, float, GetFarClipPlane, SetFarClipPlane)
MORIX_PROJECTOR_CHECKED(fieldOfView, float, GetFieldOfView, SetFieldOfView)
MORIX_PROJECTOR_CHECKED(aspectRatio, float, GetAspectRatio, SetAspectRatio)
MORIX_PROJECTOR_CHECKED(orthographic, bool, GetOrthographic, SetOrthographic)
MORIX_PROJECTOR_CHECKED(orthographicSize, float, GetOrthographicSize, SetOrthographicSize)
#undef MORIX_PROJECTOR_CHECKED

int32_t Projector_get_ignoreLayers(MonoObject* self) { return static_cast<int32_t>(ProjectorOf(self).GetIgnoreLayers()); }
// The layers are a bit mask, and the casts only reinterpret its 32 bits. A script's -1 becomes
// 0xFFFFFFFF, all layers ignored, and the getter turns it back into -1. No consistency check
// follows, because the mask plays no part in the projection's shape.
void Projector_set_ignoreLayers(MonoObject* self, int32_t layers) { ProjectorOf(self).SetIgnoreLayers(static_cast<uint32_t>(layers)); }
MonoObject* Projector_get_material(MonoObject* self) { return GetOrCreateManagedObject(ProjectorOf(self).GetMaterial()); }
// The material is stored without the consistency check too; a null argument leaves the projector
// without a material.
void Projector_set_material(MonoObject* self, MonoObject* material) { ProjectorOf(self).SetMaterial(NativeOfManaged<Material>(material)); }

// Resolves the component inline, as only these two functions need a skybox.
MonoObject* Skybox_get_material(MonoObject* self) { return GetOrCreateManagedObject(NativeThisOrThrow<Skybox>(self).GetMaterial()); }
// The component is resolved for the call itself, so a valid material doesn't help when the skybox
// is null or dead: the exception comes all the same.
void Skybox_set_material(MonoObject* self, MonoObject* material) { NativeThisOrThrow<Skybox>(self).SetMaterial(NativeOfManaged<Material>(material)); }

// clang-format off
#define MORIX_LENS_FLARE_CALLS(CALL) \
    CALL("LensFlare", get_brightness, LensFlare_get_brightness) \
    CALL("LensFlare", set_brightness, LensFlare_set_brightness) \
    CALL("LensFlare", get_fadeSpeed, LensFlare_get_fadeSpeed) \
    CALL("LensFlare", set_fadeSpeed, LensFlare_set_fadeSpeed) \
    CALL("LensFlare", get_color_Injected, LensFlare_get_color) \
    CALL("LensFlare", set_color_Injected, LensFlare_set_color) \
    CALL("LensFlare", get_flare, LensFlare_get_flare) \
    CALL("LensFlare", set_flare, LensFlare_set_flare)
// The first twelve entries name functions that exist only through the macro above, so searching
// for their full names finds just this list. A property added there needs its get and set lines
// here as well.
#define MORIX_PROJECTOR_CALLS(CALL) \
    CALL("Projector", get_nearClipPlane, Projector_get_nearClipPlane) \
    CALL("Projector", set_nearClipPlane, Projector_set_nearClipPlane) \
    CALL("Projector", get_farClipPlane, Projector_get_farClipPlane) \
    CALL("Projector", set_farClipPlane, Projector_set_farClipPlane) \
    CALL("Projector", get_fieldOfView, Projector_get_fieldOfView) \
    CALL("Projector", set_fieldOfView, Projector_set_fieldOfView) \
    CALL("Projector", get_aspectRatio, Projector_get_aspectRatio) \
    CALL("Projector", set_aspectRatio, Projector_set_aspectRatio) \
    CALL("Projector", get_orthographic, Projector_get_orthographic) \
    CALL("Projector", set_orthographic, Projector_set_orthographic) \
    CALL("Projector", get_orthographicSize, Projector_get_orthographicSize) \
    CALL("Projector", set_orthographicSize, Projector_set_orthographicSize) \
    CALL("Projector", get_ignoreLayers, Projector_get_ignoreLayers) \
    CALL("Projector", set_ignoreLayers, Projector_set_ignoreLayers) \
    CALL("Projector", get_material, Projector_get_material) \
    CALL("Projector", set_material, Projector_set_material)
// Keeps the managed class name in each entry, since get_material and set_material also exist for
// Projector and only the class tells them apart.
#define MORIX_SKYBOX_CALLS(CALL) \
    CALL("Skybox", get_material, Skybox_get_material) \
    CALL("Skybox", set_material, Skybox_set_material)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLensFlare, MORIX_LENS_FLARE_CALLS)
MORIX_DEFINE_BINDING_TABLES(kProjector, MORIX_PROJECTOR_CALLS)
MORIX_DEFINE_BINDING_TABLES(kSkybox, MORIX_SKYBOX_CALLS)
} // namespace

// The registrars sit outside the unnamed namespace so that other code can call them, while the
// functions and tables stay private to this one.
void RegisterLensFlareComponentBindings() { RegisterInternalCallTable(kLensFlareNames, kLensFlareFunctions); }
// Covers both the macro-made pairs and the handwritten layer and material functions, as they share
// one list.
void RegisterProjectorBindings() { RegisterInternalCallTable(kProjectorNames, kProjectorFunctions); }
void RegisterSkyboxBindings() { RegisterInternalCallTable(kSkyboxNames, kSkyboxFunctions); }
} // namespace morix
