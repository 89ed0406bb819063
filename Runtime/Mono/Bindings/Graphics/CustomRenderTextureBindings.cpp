// The internal calls of "MorixEngine.CustomRenderTexture": creation, the materials and texture
// it reads, its modes, its initialisation colour, the requests it files with the manager and
// its update zones. A zone crosses as the engine's own 36-byte record (the managed struct has
// the same layout), so zones are copied as they are. The setters hand the value to the texture,
// which compares, stores and re-files itself. Main thread.

#include <cstdint>
#include <cstring>

#include "Foundation/Math/Color.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindingSupport.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindings.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// The managed RenderTextureReadWrite.
enum class ScriptReadWrite : int32_t
{
    // Not a mode of its own: creation turns it into one of the other two according to the
    // project's colour space.
    Default = 0,
    Linear = 1,
    // Turns sRGB conversion on whatever the project's colour space is.
    SRGB = 2,
};

using UpdateMode = CustomRenderTexture::UpdateMode;

// Each call below except creation reaches its texture through this, so a managed object without a
// native texture throws before any value is read or written.
CustomRenderTexture& CustomOf(MonoObject* self) { return NativeThisOrThrow<CustomRenderTexture>(self); }

// The stored reference of an object, loaded when it is not in memory.
MonoObject* WrapReference(InstanceID instanceID) { return GetOrCreateManagedObject(DereferenceInstanceID(instanceID)); }

// Makes the native texture for a managed object that has none yet, which is why self is not
// resolved through CustomOf here. The sRGB flag is settled in the same call, so the script gets a
// texture whose colour handling is already decided.
void CustomRenderTexture_Internal_CreateCustomRenderTexture(MonoObject* managed, ScriptReadWrite readWrite)
{
    // The type record makes the shared render texture helper create the derived class instead of a
    // plain RenderTexture. The result comes back as the base type, which is enough for setting the
    // flag.
    RenderTexture* texture = CreateRenderTextureForScript(managed, *CustomRenderTexture::GetStaticTypeRecord());
    if (texture == nullptr)
        return;
    // Default follows the project: sRGB reads and writes in a linear project.
    const bool sRGB =
        readWrite != ScriptReadWrite::Default ? readWrite == ScriptReadWrite::SRGB : GetActiveColorSpace() == kColorSpaceLinear;
    // Linear gives false and SRGB gives true in every project. Default gives true in a linear
    // project and false in one with another colour space.
    texture->SetSRGBReadWrite(sRGB);
}

// The texture holds its materials and initialisation texture as instance IDs. Each getter resolves
// the ID and returns the managed object for it, so the result is looked up afresh on every read.
MonoObject* CustomRenderTexture_get_material(MonoObject* self) { return WrapReference(CustomOf(self).GetMaterial()); }
MonoObject* CustomRenderTexture_get_initializationMaterial(MonoObject* self) { return WrapReference(CustomOf(self).GetInitMaterial()); }
MonoObject* CustomRenderTexture_get_initializationTexture(MonoObject* self) { return WrapReference(CustomOf(self).GetInitTexture()); }

void CustomRenderTexture_set_material(MonoObject* self, MonoObject* material)
{
    // Only the ID is passed on, the counterpart of what WrapReference resolves in the getter. The
    // texture therefore holds no pointer to the material that could outlive it.
    CustomOf(self).SetMaterial(GetInstanceIDOfManagedObject(material));
}
void CustomRenderTexture_set_initializationMaterial(MonoObject* self, MonoObject* material)
{
    CustomOf(self).SetInitMaterial(GetInstanceIDOfManagedObject(material));
}
void CustomRenderTexture_set_initializationTexture(MonoObject* self, MonoObject* texture)
{
    // The ID carries no type, so nothing at this point limits the argument to one kind of texture.
    CustomOf(self).SetInitTexture(GetInstanceIDOfManagedObject(texture));
}

// The enum values cross without translation, so the managed enums must number their members
// exactly as the native ones do. The same holds for the setters.
UpdateMode CustomRenderTexture_get_updateMode(MonoObject* self) { return CustomOf(self).GetUpdateMode(); }
// Initialisation shares the UpdateMode enum with ordinary updates, so a new member there shows up
// in both properties.
UpdateMode CustomRenderTexture_get_initializationMode(MonoObject* self) { return CustomOf(self).GetInitializationMode(); }
CustomRenderTexture::InitSource CustomRenderTexture_get_initializationSource(MonoObject* self) { return CustomOf(self).GetInitSource(); }
CustomRenderTexture::UpdateZoneSpace CustomRenderTexture_get_updateZoneSpace(MonoObject* self)
{
    return CustomOf(self).GetUpdateZoneSpace();
}
// The native pass index is unsigned while the script property is signed, hence the cast here and
// the opposite one in the setter.
int32_t CustomRenderTexture_get_shaderPass(MonoObject* self) { return static_cast<int32_t>(CustomOf(self).GetShaderPass()); }
// The mask is unsigned on both sides, so it needs no cast and its top bit survives.
uint32_t CustomRenderTexture_get_cubemapFaceMask(MonoObject* self) { return CustomOf(self).GetCubemapFaceMask(); }

void CustomRenderTexture_set_updateMode(MonoObject* self, UpdateMode mode) { CustomOf(self).SetUpdateMode(mode); }
void CustomRenderTexture_set_initializationMode(MonoObject* self, UpdateMode mode) { CustomOf(self).SetInitializationMode(mode); }
void CustomRenderTexture_set_initializationSource(MonoObject* self, CustomRenderTexture::InitSource source)
{
    CustomOf(self).SetInitSource(source);
}
void CustomRenderTexture_set_updateZoneSpace(MonoObject* self, CustomRenderTexture::UpdateZoneSpace space)
{
    CustomOf(self).SetUpdateZoneSpace(space);
}
// A negative pass wraps on the way in: -1 becomes 4294967295. If the texture stores it unchanged,
// the getter's cast turns it back into -1.
void CustomRenderTexture_set_shaderPass(MonoObject* self, int32_t pass) { CustomOf(self).SetShaderPass(static_cast<uint32_t>(pass)); }
// No bits are removed here, so the texture receives the mask exactly as the script wrote it.
void CustomRenderTexture_set_cubemapFaceMask(MonoObject* self, uint32_t mask) { CustomOf(self).SetCubemapFaceMask(mask); }

bool CustomRenderTexture_get_doubleBuffered(MonoObject* self) { return CustomOf(self).GetDoubleBuffered(); }
bool CustomRenderTexture_get_wrapUpdateZones(MonoObject* self) { return CustomOf(self).GetWrapUpdateZones(); }
void CustomRenderTexture_set_doubleBuffered(MonoObject* self, bool value) { CustomOf(self).SetDoubleBuffered(value); }
void CustomRenderTexture_set_wrapUpdateZones(MonoObject* self, bool value) { CustomOf(self).SetWrapUpdateZones(value); }

// The colour is returned through an address the caller supplies. If self has no texture the throw
// comes before the assignment, and the caller's colour keeps its old value.
void CustomRenderTexture_INTERNAL_get_initializationColor(MonoObject* self, ColorRGBA* color) { *color = CustomOf(self).GetInitColor(); }
void CustomRenderTexture_INTERNAL_set_initializationColor(MonoObject* self, const ColorRGBA* color) { CustomOf(self).SetInitColor(*color); }

void CustomRenderTexture_Initialize(MonoObject* self) { CustomOf(self).Initialize(); }
// The count is passed on as given; how zero or a negative number is treated is up to the texture.
void CustomRenderTexture_Update(MonoObject* self, int32_t count) { CustomOf(self).Update(count); }
void CustomRenderTexture_ClearUpdateZones(MonoObject* self) { CustomOf(self).ClearUpdateZones(); }

void CustomRenderTexture_SetUpdateZonesInternal(MonoObject* self, MonoArray* zones)
{
    CustomRenderTexture& texture = CustomOf(self);
    // The records are handed over straight from the managed array, which works only while both
    // sides agree on the 36-byte layout: zone 2 starts at byte 72. The address and the count must
    // come from the same array.
    texture.SetUpdateZones(ManagedArrayElements<UpdateZoneInfo>(zones), size_t(ManagedArrayLength(zones)));
}

// The list is checked before self: a null list is the script's mistake whatever the texture.
void CustomRenderTexture_GetUpdateZonesInternal(MonoObject* self, MonoObject* list)
{
    if (list == nullptr)
        ThrowNullReferenceException("updateZones is null");
    // A missing texture throws here, before the list is touched, so the script's list keeps its
    // contents. The zones are bound by reference, so the texture's zone set must not change until
    // the copy loop is done.
    const dynamic_array<UpdateZoneInfo>& zones = CustomOf(self).GetUpdateZones();
    ManagedListLayout layout;
    // An object whose list layout can't be read is left alone and no exception is raised.
    if (!GetManagedListLayout(list, layout))
        return;
    const auto count = static_cast<int32_t>(zones.size());
    // The backing array has to hold count elements before the loop writes to it. The loop uses the
    // array returned here, not one fetched earlier.
    MonoArray* items = EnsureManagedListItems(list, layout, count);
    // Leaving now keeps the list's old count, so it never claims zones that were not copied.
    if (items == nullptr)
        return;
    // Each pass copies one whole record to its own slot, so zone 3 lands at byte 108 of the
    // elements. With no zones the loop does nothing and the list simply ends up empty.
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(ManagedArrayElementAddress(items, i, sizeof(UpdateZoneInfo)), &zones[size_t(i)], sizeof(UpdateZoneInfo));
    // Set only after the copies, so the list grows to cover filled slots. It also shortens a
    // longer list: one that held 5 zones reports 2 when the texture has 2.
    SetManagedListCount(list, layout, count);
}

// clang-format off
#define MORIX_CUSTOM_RENDER_TEXTURE_CALLS(CALL) \
    CALL("CustomRenderTexture", Internal_CreateCustomRenderTexture, CustomRenderTexture_Internal_CreateCustomRenderTexture) \
    CALL("CustomRenderTexture", get_material, CustomRenderTexture_get_material) \
    CALL("CustomRenderTexture", get_initializationMaterial, CustomRenderTexture_get_initializationMaterial) \
    CALL("CustomRenderTexture", get_initializationTexture, CustomRenderTexture_get_initializationTexture) \
    CALL("CustomRenderTexture", set_material, CustomRenderTexture_set_material) \
    CALL("CustomRenderTexture", set_initializationMaterial, CustomRenderTexture_set_initializationMaterial) \
    CALL("CustomRenderTexture", set_initializationTexture, CustomRenderTexture_set_initializationTexture) \
    CALL("CustomRenderTexture", get_updateMode, CustomRenderTexture_get_updateMode) \
    CALL("CustomRenderTexture", get_initializationMode, CustomRenderTexture_get_initializationMode) \
    CALL("CustomRenderTexture", get_initializationSource, CustomRenderTexture_get_initializationSource) \
    CALL("CustomRenderTexture", get_updateZoneSpace, CustomRenderTexture_get_updateZoneSpace) \
    CALL("CustomRenderTexture", get_shaderPass, CustomRenderTexture_get_shaderPass) \
    CALL("CustomRenderTexture", get_cubemapFaceMask, CustomRenderTexture_get_cubemapFaceMask) \
    CALL("CustomRenderTexture", set_updateMode, CustomRenderTexture_set_updateMode) \
    CALL("CustomRenderTexture", set_initializationMode, CustomRenderTexture_set_initializationMode) \
    CALL("CustomRenderTexture", set_initializationSource, CustomRenderTexture_set_initializationSource) \
    CALL("CustomRenderTexture", set_updateZoneSpace, CustomRenderTexture_set_updateZoneSpace) \
    CALL("CustomRenderTexture", set_shaderPass, CustomRenderTexture_set_shaderPass) \
    CALL("CustomRenderTexture", set_cubemapFaceMask, CustomRenderTexture_set_cubemapFaceMask) \
    CALL("CustomRenderTexture", get_doubleBuffered, CustomRenderTexture_get_doubleBuffered) \
    CALL("CustomRenderTexture", get_wrapUpdateZones, CustomRenderTexture_get_wrapUpdateZones) \
    CALL("CustomRenderTexture", set_doubleBuffered, CustomRenderTexture_set_doubleBuffered) \
    CALL("CustomRenderTexture", set_wrapUpdateZones, CustomRenderTexture_set_wrapUpdateZones) \
    CALL("CustomRenderTexture", INTERNAL_get_initializationColor, CustomRenderTexture_INTERNAL_get_initializationColor) \
    CALL("CustomRenderTexture", INTERNAL_set_initializationColor, CustomRenderTexture_INTERNAL_set_initializationColor) \
    CALL("CustomRenderTexture", Initialize, CustomRenderTexture_Initialize) \
    CALL("CustomRenderTexture", Update, CustomRenderTexture_Update) \
    CALL("CustomRenderTexture", ClearUpdateZones, CustomRenderTexture_ClearUpdateZones) \
    CALL("CustomRenderTexture", SetUpdateZonesInternal, CustomRenderTexture_SetUpdateZonesInternal) \
    CALL("CustomRenderTexture", GetUpdateZonesInternal, CustomRenderTexture_GetUpdateZonesInternal)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCustomRenderTexture, MORIX_CUSTOM_RENDER_TEXTURE_CALLS)
} // namespace

// Both tables are generated from the one call list above, so a name and its function stay at the
// same index. A new call is added to that list only.
void RegisterCustomRenderTextureBindings() { RegisterInternalCallTable(kCustomRenderTextureNames, kCustomRenderTextureFunctions); }
} // namespace morix
