// The internal calls of "MorixEngine.Shader", "MorixEngine.Material",
// "MorixEngine.ShaderVariantCollection" and its nested "ShaderVariant", registered together from
// one table in that order.
//
// A null managed object, or one whose native object is gone, throws "NullReferenceException"
// without a message. Property names arrive as Shader.PropertyToID ids. The global calls reach
// the global shader pass context (keywords and properties); before graphics start-up made it
// they change nothing and read as the neutral values. Global vectors and matrices under a
// built-in name go to the calling thread's device (ShaderPropertyArrays.h); materials never do.
//
// Array setters take a count beside the array: it is bounded by what the array holds, and a
// count below 1 sets nothing, so no call reads past a script's array.
//
// Main thread.

#include <cstdint>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderWarmup.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderKeywordArrays.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"

namespace morix
{
namespace
{
// ---- Shared.

MonoString* NewString(const String& text) { return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.length())); }

// The device buffer handle of a script's compute buffer; 0 for none, a released one, or one
// without a device buffer.
int32_t BufferHandleOf(MonoObject* managedBuffer)
{
    // Null is tested before the wrapper is opened, so a script may pass no buffer at all. That
    // gives handle 0 here, not the exception a null "self" raises.
    const ComputeBuffer* buffer = managedBuffer != nullptr ? static_cast<ComputeBuffer*>(GetManagedObjectNativePointer(managedBuffer)) : nullptr;
    // The second test covers a wrapper that is still alive in the script while its native buffer
    // is gone. Both the global and the material buffer setters rely on this one conversion, so
    // they agree on what 0 means.
    return buffer != nullptr ? static_cast<int32_t>(buffer->GetBufferId()) : 0;
}

// ---- Shader.

MonoObject* Shader_Find(MonoString* name)
{
    // The mapper can be missing, and the script then gets null as its answer. The name is
    // converted only once there is a mapper to ask.
    ScriptMapper* mapper = ScriptMapperInstance();
    return mapper != nullptr ? GetOrCreateManagedObject(mapper->LookUpShaderByName(ConvertManagedStringArgument(name))) : nullptr;
}

// Unlike Shader_Find, which asks the script mapper, this looks in the table of built-in resources.
// The two calls search different places, so a name found by one need not be found by the other.
MonoObject* Shader_FindBuiltin(MonoString* name)
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    // The lookup takes a type as well as a name. Passing the Shader type record keeps a built-in
    // resource of another type with the same name from being returned as a shader.
    return table != nullptr ? GetOrCreateManagedObject(table->GetResource(Shader::GetStaticTypeRecord(), ConvertManagedStringArgument(name)))
                            : nullptr;
}

// The two failures are kept apart: a missing or dead shader throws, while a live shader without a
// usable runtime answers false.
bool Shader_get_isSupported(MonoObject* self) { return NativeThisOrThrow<Shader>(self).HasUsableRuntime(); }
int32_t Shader_get_maximumLOD(MonoObject* self) { return NativeThisOrThrow<Shader>(self).GetMaximumLOD(); }
void Shader_set_maximumLOD(MonoObject* self, int32_t lod) { NativeThisOrThrow<Shader>(self).SetMaximumLOD(lod); }
// The global limit is static state of Shader, not of one object. There is no self here and so
// nothing that can throw for a dead shader, unlike the per-shader limit above.
int32_t Shader_get_globalMaximumLOD() { return Shader::GetGlobalMaximumLOD(); }
void Shader_set_globalMaximumLOD(int32_t lod) { Shader::SetGlobalMaximumLOD(lod); }
MonoString* Shader_get_globalRenderPipeline() { return NewString(Shader::GetGlobalRenderPipeline()); }
void Shader_set_globalRenderPipeline(MonoString* name) { Shader::SetGlobalRenderPipeline(ConvertManagedStringArgument(name)); }

int32_t Shader_get_renderQueue(MonoObject* self)
{
    // A live shader can still have no runtime. NativeThisOrThrow rules out only the missing
    // shader, so the runtime pointer needs its own test before use.
    const ShaderRuntime* runtime = NativeThisOrThrow<Shader>(self).GetRuntime();
    // Without a runtime the script reads the default queue, so sorting code in a script gets a
    // usable number instead of an exception.
    return runtime != nullptr ? runtime->GetRenderQueue() : kDefaultRenderQueue;
}

int32_t Shader_get_disableBatching(MonoObject* self)
{
    const ShaderRuntime* runtime = NativeThisOrThrow<Shader>(self).GetRuntime();
    // The fallback is the "No" value: a shader without a runtime reports that it does not disable
    // batching.
    return runtime != nullptr ? runtime->GetDisableBatching() : kShaderDisableBatchingNo;
}

// The keyword's index, registering a new name, whether or not the global state exists.
int GlobalKeywordIndex(MonoString* keyword) { return GetOrCreateShaderKeyword(ConvertManagedStringArgument(keyword)); }

void Shader_EnableKeyword(MonoString* keyword)
{
    // The index is taken outside the test below, so the name is registered even when there is no
    // context to enable it in. Moving this line inside the test would make registration depend on
    // graphics start-up.
    const int index = GlobalKeywordIndex(keyword);
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
        global->keywords.Enable(index);
}

void Shader_DisableKeyword(MonoString* keyword)
{
    // Disabling a keyword that nothing has used yet still registers its name, as enabling does.
    // The context is then changed by index, not by name.
    const int index = GlobalKeywordIndex(keyword);
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
        global->keywords.Disable(index);
}

bool Shader_IsKeywordEnabled(MonoString* keyword)
{
    // Even this query registers an unknown name. A script that asks about many made-up keywords
    // therefore adds an entry for each new one, although every answer is false.
    const int index = GlobalKeywordIndex(keyword);
    const ShaderPassContext* global = GetGlobalShaderPassContext();
    // The null test must come first: without a context the keyword reads as disabled, and the
    // short circuit keeps the index from being looked up.
    return global != nullptr && global->keywords.IsEnabled(index);
}

void Shader_SetGlobalFloatImpl(int32_t name, float value) { SetGlobalShaderFloat(name, value); }
// Integers share the float storage; there is no separate integer slot. A float holds whole numbers
// exactly only up to 16777216, so a script that sets 16777217 reads back 16777216.
void Shader_SetGlobalIntImpl(int32_t name, int32_t value) { SetGlobalShaderFloat(name, static_cast<float>(value)); }
void Shader_INTERNAL_CALL_SetGlobalVectorImpl(int32_t name, const Vector4f* value) { SetGlobalShaderVector(name, *value); }

// Colours have no global slot of their own: r, g, b and a become x, y, z and w with no conversion
// here. A colour set this way can be read back as a vector under the same id.
void Shader_INTERNAL_CALL_SetGlobalColorImpl(int32_t name, const ColorRGBA* color)
{
    SetGlobalShaderVector(name, Vector4f(color->r, color->g, color->b, color->a));
}

void Shader_INTERNAL_CALL_SetGlobalMatrixImpl(int32_t name, const Matrix4x4f* value) { SetGlobalShaderMatrix(name, *value); }
// NativeOfManaged yields a null pointer for a null texture, where RequiredNativeOf would throw. A
// script may therefore pass null, and the null is handed on to the global setter.
void Shader_SetGlobalTextureImpl(int32_t name, MonoObject* texture) { SetGlobalShaderTexture(name, NativeOfManaged<Texture>(texture)); }

// The common path of the three global array setters. The element kind tells the shared helper how
// to read the managed array, so each caller must name the kind that matches the array type of its
// managed signature.
void SetGlobalArray(int32_t name, ShaderPropertyArrayElement element, MonoArray* values, int32_t count)
{
    // The array goes into the property store directly, so the store has to be fetched and tested
    // here. The single-value setters leave that to the functions they call.
    if (ShaderPropertyStore* global = GetGlobalShaderPropertyStore())
        SetShaderPropertyArrayFromManaged(*global, name, element, values, count);
}

void Shader_SetGlobalFloatArrayImpl(int32_t name, MonoArray* values, int32_t count) { SetGlobalArray(name, kShaderArrayFloat, values, count); }
void Shader_SetGlobalVectorArrayImpl(int32_t name, MonoArray* values, int32_t count) { SetGlobalArray(name, kShaderArrayVector, values, count); }
void Shader_SetGlobalMatrixArrayImpl(int32_t name, MonoArray* values, int32_t count) { SetGlobalArray(name, kShaderArrayMatrix, values, count); }
// A null or released buffer arrives as handle 0, so this call does not throw for it.
void Shader_SetGlobalBuffer(int32_t name, MonoObject* buffer) { SetGlobalShaderBuffer(name, BufferHandleOf(buffer)); }
float Shader_GetGlobalFloatImpl(int32_t name) { return GetGlobalShaderFloat(name); }
// The value may have been set as a float, and a float can lie far outside the range of int32_t,
// where a plain cast is undefined in C++. The saturating conversion covers such values: 3e9, for
// example, is above the largest int, 2147483647.
int32_t Shader_GetGlobalIntImpl(int32_t name) { return SaturateFloatToInt(GetGlobalShaderFloat(name)); }
// Structures come back through a pointer to the caller's variable instead of as a return value,
// which is why the INTERNAL_CALL getters return void.
void Shader_INTERNAL_CALL_GetGlobalVectorImpl(int32_t name, Vector4f* value) { *value = GetGlobalShaderVector(name); }

void Shader_INTERNAL_CALL_GetGlobalColorImpl(int32_t name, ColorRGBA* color)
{
    // The reverse of the colour setter: x, y, z and w return as r, g, b and a. A colour of (0.2,
    // 0.4, 0.6, 1) is stored as that vector and read back with the same four numbers. Change the
    // channel order in both places or in neither.
    const Vector4f value = GetGlobalShaderVector(name);
    *color = ColorRGBA(value.x, value.y, value.z, value.w);
}

void Shader_INTERNAL_CALL_GetGlobalMatrixImpl(int32_t name, Matrix4x4f* value) { *value = GetGlobalShaderMatrix(name); }

MonoObject* Shader_GetGlobalTextureImpl(int32_t name)
{
    const ShaderPropertyStore* global = GetGlobalShaderPropertyStore();
    // The script gets null before the store exists. Afterwards the helper finds the texture and
    // returns it as a managed object.
    return global != nullptr ? GetShaderPropertyTextureObject(*global, name) : nullptr;
}

// The common path of the three global array getters. It returns a newly made managed copy, so a
// script that edits the result does not change the global property; it has to set the array again.
MonoArray* GlobalArray(int32_t name, ShaderPropertyArrayElement element)
{
    const ShaderPropertyStore* global = GetGlobalShaderPropertyStore();
    // Without a store the result is a null array, not an empty one.
    return global != nullptr ? CopyShaderPropertyArrayToManaged(*global, name, element) : nullptr;
}

MonoArray* Shader_GetGlobalFloatArrayImpl(int32_t name) { return GlobalArray(name, kShaderArrayFloat); }
MonoArray* Shader_GetGlobalVectorArrayImpl(int32_t name) { return GlobalArray(name, kShaderArrayVector); }
MonoArray* Shader_GetGlobalMatrixArrayImpl(int32_t name) { return GlobalArray(name, kShaderArrayMatrix); }

void FillGlobalList(int32_t name, ShaderPropertyArrayElement element, MonoObject* list)
{
    // Without a store the list is not touched, so whatever the script had in it stays. The array
    // getters differ here: they answer null in the same case.
    if (const ShaderPropertyStore* global = GetGlobalShaderPropertyStore())
        FillManagedListFromShaderPropertyArray(*global, name, element, list);
}

void Shader_GetGlobalFloatArrayImplList(int32_t name, MonoObject* list) { FillGlobalList(name, kShaderArrayFloat, list); }
void Shader_GetGlobalVectorArrayImplList(int32_t name, MonoObject* list) { FillGlobalList(name, kShaderArrayVector, list); }
void Shader_GetGlobalMatrixArrayImplList(int32_t name, MonoObject* list) { FillGlobalList(name, kShaderArrayMatrix, list); }
// The ids made here are what the property calls in this table take as "name". They are separate
// from the tag ids below, and the two kinds must not be mixed.
int32_t Shader_PropertyToID(MonoString* name) { return ManagedStringToPropertyName(name); }
// A null name gives 0 without asking the tag table, so no tag is made for it. Any other string,
// the empty one included, goes through ShaderTagToID.
int32_t Shader_TagToID(MonoString* name) { return name != nullptr ? ShaderTagToID(ConvertManagedStringArgument(name)) : 0; }
MonoString* Shader_IDToTag(int32_t id) { return NewString(ShaderTagIDToName(id)); }
void Shader_WarmupAllShaders() { WarmupAllShaders(); }

// ---- Material.

Material& ThisMaterial(MonoObject* self) { return NativeThisOrThrow<Material>(self); }
// The Material methods take a FastPropertyName while scripts send a bare integer. The global
// functions take the integer itself, so they have no need of this step.
FastPropertyName Name(int32_t id) { return FastPropertyName::FromId(id); }

void Material_Internal_CreateWithString(MonoObject* managed, MonoString*)
{
    // The source text is ignored: the parameter has no name and is never read. The script gets the
    // error message, not an exception.
    MORIX_LOG_ERROR("Trying to create a material from string - this is no longer supported.");
    // The error shader stands in, so the managed object still has a native material behind it.
    // Without one, the next call on the object would throw in ThisMaterial.
    if (Material* material = Material::CreateWithShader(LoadErrorShader(), kHideFlagNone))
        BindManagedWrapper(managed, material);
}

void Material_Internal_CreateWithShader(MonoObject* managed, MonoObject* managedShader)
{
    // The shader is required before anything is made. With a null one the exception leaves here,
    // and no half-made material is left over.
    Shader& shader = RequiredNativeOf<Shader>(managedShader);
    // Binding ties the new native object to the wrapper the script is constructing. If creation
    // gives null, the wrapper stays unbound, and later calls on it end in the exception for a
    // missing native object.
    if (Material* material = Material::CreateWithShader(&shader, kHideFlagNone))
        BindManagedWrapper(managed, material);
}

void Material_Internal_CreateWithMaterial(MonoObject* managed, MonoObject* managedSource)
{
    // The source must exist, as the shader must in the call above. The new material is a separate
    // native object, bound to its own wrapper.
    Material& source = RequiredNativeOf<Material>(managedSource);
    if (Material* material = Material::CreateWithMaterial(&source, kHideFlagNone))
        BindManagedWrapper(managed, material);
}

void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* managedSource)
{
    // NativeOfManaged is used instead of RequiredNativeOf so that a missing source ends in the
    // message below and not in an exception.
    Material* source = NativeOfManaged<Material>(managedSource);
    if (source == nullptr)
    {
        MORIX_LOG_ERROR("Trying to copy properties from null material.");
        return;
    }
    // self is looked up only now. With a null source the call logs and returns even if self is
    // dead too; with a valid source a dead self throws.
    ThisMaterial(self).CopyPropertiesFromMaterial(*source);
}

MonoObject* Material_get_shader(MonoObject* self) { return GetOrCreateManagedObject(ThisMaterial(self).GetShaderOrError()); }
// A null shader is allowed through as a null pointer, whereas the constructor call above insists
// on a shader. What the material does with null is decided in SetShader.
void Material_set_shader(MonoObject* self, MonoObject* shader) { ThisMaterial(self).SetShader(NativeOfManaged<Shader>(shader)); }
int32_t Material_get_passCount(MonoObject* self) { return ThisMaterial(self).GetPassCount(); }
MonoString* Material_GetPassName(MonoObject* self, int32_t pass) { return NewString(ThisMaterial(self).GetPassName(pass)); }
int32_t Material_FindPass(MonoObject* self, MonoString* passName) { return ThisMaterial(self).FindPass(ConvertManagedStringArgument(passName)); }

// Sets the pass for immediate drawing (GL, Graphics.DrawMeshNow), which read what is recorded.
bool Material_SetPass(MonoObject* self, int32_t pass)
{
    Material& material = ThisMaterial(self);
    // Kept in a local because both the test and the message need it, and the two must speak of the
    // same count.
    const int32_t passCount = material.GetPassCount();
    // Valid passes run from 0 to passCount - 1. With two passes, 0 and 1 go on, while -1 and 2 are
    // refused.
    if (pass < 0 || pass >= passCount)
    {
        MORIX_LOG_ERROR("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material.GetName(),
                        passCount);
        // This return and the one for quality settings come before the recording step. The last
        // recorded pass stays as it was, and immediate drawing goes on reading it.
        return false;
    }
    if (!IsPassEnabledByQuality(pass, material))
        return false;
    // The count above is the active sub-shader's, the pass applied sub-shader 0's: a pass the
    // first sub-shader lacks is refused there (-1) rather than read past its list.
    ShaderPassContext* global = GetGlobalShaderPassContext();
    // -1 stands for "no pass applied", and a missing global context is given the same value. The
    // code below then needs no separate case for it.
    const int32_t result = global != nullptr ? material.SetPassOfSubShader(pass, *global, 0, true) : -1;
    // The result is recorded even when it is -1. An immediate draw that follows then sees that
    // this pass was not applied, instead of reading the material and pass of an earlier successful
    // call.
    RecordLastScriptSetPass(material.GetShaderID(), result, material.GetInstanceID());
    return result != -1;
}

int32_t Material_get_renderQueue(MonoObject* self) { return ThisMaterial(self).GetRenderQueue(); }
void Material_set_renderQueue(MonoObject* self, int32_t queue) { ThisMaterial(self).SetCustomRenderQueue(queue); }
int32_t Material_get_globalIlluminationFlags(MonoObject* self) { return static_cast<int32_t>(ThisMaterial(self).GetLightmapFlags()); }
// The flags are a bit set that managed code holds in a signed integer. The casts here and in the
// getter only change the type, so each bit comes back as it was sent.
void Material_set_globalIlluminationFlags(MonoObject* self, int32_t flags) { ThisMaterial(self).SetLightmapFlags(static_cast<uint32_t>(flags)); }
bool Material_get_enableInstancing(MonoObject* self) { return ThisMaterial(self).GetEnableInstancing(); }
// Managed bools arrive as bytes: any one but 0 is true.
void Material_set_enableInstancing(MonoObject* self, uint8_t enabled) { ThisMaterial(self).SetEnableInstancing(enabled != 0); }
bool Material_get_doubleSidedGI(MonoObject* self) { return ThisMaterial(self).GetDoubleSidedGI(); }
// The byte is compared with 0 for the same reason as in the instancing setter, so 1 and 255 both
// mean true.
void Material_set_doubleSidedGI(MonoObject* self, uint8_t enabled) { ThisMaterial(self).SetDoubleSidedGI(enabled != 0); }

MonoString* Material_GetTag(MonoObject* self, MonoString* tag, uint8_t searchFallbacks, MonoString* defaultValue)
{
    // The material is fetched in a statement of its own, so a dead one throws before either string
    // is converted. Inside one long expression that order would depend on the language version.
    Material& material = ThisMaterial(self);
    return NewString(material.GetTag(ConvertManagedStringArgument(tag), searchFallbacks != 0, ConvertManagedStringArgument(defaultValue)));
}

void Material_SetOverrideTag(MonoObject* self, MonoString* tag, MonoString* value)
{
    // Both strings are converted here and passed on together. The tag is given by name, not by the
    // id that the pass calls below use.
    ThisMaterial(self).SetOverrideTag(ConvertManagedStringArgument(tag), ConvertManagedStringArgument(value));
}

bool Material_GetShaderPassEnabled(MonoObject* self, MonoString* passName)
{
    Material& material = ThisMaterial(self);
    // Pass names share the id table of shader tags, so the name is turned into an id by the same
    // function that serves Shader.TagToID.
    return material.IsShaderPassEnabled(ShaderTagToID(ConvertManagedStringArgument(passName)));
}

void Material_SetShaderPassEnabled(MonoObject* self, MonoString* passName, uint8_t enabled)
{
    // Fetched first, so that a dead material throws before the pass name is looked up as a tag.
    Material& material = ThisMaterial(self);
    // The id must come from the same function as in the getter above, or the state set here would
    // not be found there.
    material.SetShaderPassEnabled(ShaderTagToID(ConvertManagedStringArgument(passName)), enabled != 0);
}

// Material keywords are passed by name and belong to this material. They do not go through
// GlobalKeywordIndex and leave the global keyword state alone.
void Material_EnableKeyword(MonoObject* self, MonoString* keyword) { ThisMaterial(self).EnableKeyword(ConvertManagedStringArgument(keyword)); }
void Material_DisableKeyword(MonoObject* self, MonoString* keyword) { ThisMaterial(self).DisableKeyword(ConvertManagedStringArgument(keyword)); }

bool Material_IsKeywordEnabled(MonoObject* self, MonoString* keyword)
{
    return ThisMaterial(self).IsKeywordEnabled(ConvertManagedStringArgument(keyword));
}

MonoArray* Material_get_shaderKeywords(MonoObject* self)
{
    // The native strings are needed only until the managed array has been made from them, so
    // temporary memory is enough. Nothing may keep a pointer into this list after the return.
    dynamic_array<String> names(kMemTempAlloc);
    ThisMaterial(self).GetKeywordNames(names);
    return NewManagedStringArray(names);
}

// The counterpart of the getter above: a script can read the array, change it and assign it back.
// Changing the array alone has no effect on the material, because the getter made a copy.
void Material_set_shaderKeywords(MonoObject* self, MonoArray* keywords)
{
    Material& material = ThisMaterial(self);
    dynamic_array<String> names(kMemTempAlloc);
    // The whole managed array is converted before the material is touched, so the material sees
    // one complete list and not a series of single changes.
    ManagedStringArrayToStringVector(keywords, names);
    material.SetKeywordsFromList(names);
}

bool Material_HasProperty(MonoObject* self, int32_t name) { return ThisMaterial(self).HasProperty(Name(name)); }
void Material_SetFloatImpl(MonoObject* self, int32_t name, float value) { ThisMaterial(self).SetFloat(Name(name), value); }
// Stored as a float, with the same limit as the global integer setter: beyond 16777216 not every
// whole number survives.
void Material_SetIntImpl(MonoObject* self, int32_t name, int32_t value) { ThisMaterial(self).SetFloat(Name(name), static_cast<float>(value)); }
void Material_INTERNAL_CALL_SetColorImpl(MonoObject* self, int32_t name, const ColorRGBA* color) { ThisMaterial(self).SetColor(Name(name), *color); }

// Written as a colour, as scripts' vectors always were: the saved colour entry keeps it across
// a rebuild when the shader declares the property.
void Material_INTERNAL_CALL_SetVectorImpl(MonoObject* self, int32_t name, const Vector4f* value)
{
    // The vector is copied out of the caller's memory first; the rest of the call works only on
    // the copy.
    const Vector4f copy = *value;
    // x, y, z and w are saved as r, g, b and a, and the vector getter reads them back through
    // GetColor. The two depend on each other: moving one of them to another kind of storage would
    // part them.
    ThisMaterial(self).SetColor(Name(name), ColorRGBA(copy.x, copy.y, copy.z, copy.w));
}

void Material_INTERNAL_CALL_SetMatrixImpl(MonoObject* self, int32_t name, const Matrix4x4f* value) { ThisMaterial(self).SetMatrix(Name(name), *value); }

void Material_SetTextureImpl(MonoObject* self, int32_t name, MonoObject* texture)
{
    // As with the global texture setter, a null texture is passed on as a null pointer, while a
    // dead material throws.
    ThisMaterial(self).SetTexture(Name(name), NativeOfManaged<Texture>(texture));
}

void Material_SetBufferImpl(MonoObject* self, int32_t name, MonoObject* buffer) { ThisMaterial(self).SetBuffer(Name(name), BufferHandleOf(buffer)); }

// The array's first count elements (bounded by the array) as the material's array.
template<class Element, void (Material::*Set)(FastPropertyName, const Element*, int32_t)>
void SetMaterialArray(MonoObject* self, int32_t name, ShaderPropertyArrayElement element, MonoArray* values, int32_t count)
{
    // Looked up before the count is examined, so a dead material throws even when the array would
    // have set nothing.
    Material& material = ThisMaterial(self);
    // The count is replaced by one the array can supply. For an array of 4 elements, a count of 10
    // becomes 4, and a count of 3 stays 3.
    count = ManagedPropertyArrayCount(values, element, count);
    // Returning here keeps the array the material already has; a count of 0 is not a way to clear
    // it. It also keeps the address of element 0 from being taken when there is no such element.
    if (count <= 0)
        return;
    (material.*Set)(Name(name), static_cast<const Element*>(ManagedArrayElementAddress(values, 0, sizeof(Element))), count);
}

void Material_SetFloatArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    // The three choices have to agree: the kind bounds the count, the element type sets the size
    // of one step through the array, and the method decides how the material stores it. A mismatch
    // would read the wrong number of bytes.
    SetMaterialArray<float, &Material::SetFloatArray>(self, name, kShaderArrayFloat, values, count);
}

void Material_SetVectorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetMaterialArray<Vector4f, &Material::SetVectorArray>(self, name, kShaderArrayVector, values, count);
}

// Colours are stored as the plain vectors they are laid out as.
void Material_SetColorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    // Reading differs from writing here: the colour getter asks with kShaderArrayColor, while this
    // setter passes the vector kind. A colour array and a vector array under one name are thus the
    // same stored property, and the later call replaces the earlier.
    SetMaterialArray<Vector4f, &Material::SetVectorArray>(self, name, kShaderArrayVector, values, count);
}

void Material_SetMatrixArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetMaterialArray<Matrix4x4f, &Material::SetMatrixArray>(self, name, kShaderArrayMatrix, values, count);
}

float Material_GetFloatImpl(MonoObject* self, int32_t name) { return ThisMaterial(self).GetFloat(Name(name)); }
// Reads the float slot that the integer setter wrote. Saturation matters because SetFloatImpl can
// have put a value there that no int32_t can hold.
int32_t Material_GetIntImpl(MonoObject* self, int32_t name) { return SaturateFloatToInt(ThisMaterial(self).GetFloat(Name(name))); }
void Material_INTERNAL_CALL_GetColorImpl(MonoObject* self, int32_t name, ColorRGBA* color) { *color = ThisMaterial(self).GetColor(Name(name)); }

void Material_INTERNAL_CALL_GetVectorImpl(MonoObject* self, int32_t name, Vector4f* value)
{
    // Read as a colour because the vector setter writes one. A vector of (1, 2, 3, 4) is saved as
    // r 1, g 2, b 3, a 4 and comes back in the same order.
    const ColorRGBA color = ThisMaterial(self).GetColor(Name(name));
    *value = Vector4f(color.r, color.g, color.b, color.a);
}

void Material_INTERNAL_CALL_GetMatrixImpl(MonoObject* self, int32_t name, Matrix4x4f* value) { *value = ThisMaterial(self).GetMatrix(Name(name)); }
MonoObject* Material_GetTextureImpl(MonoObject* self, int32_t name) { return GetOrCreateManagedObject(ThisMaterial(self).GetTexture(Name(name))); }

// One vector carries both halves: x and y are the scale, z and w the offset. The two setters below
// depend on this layout.
void Material_INTERNAL_CALL_GetTextureScaleAndOffsetImpl(MonoObject* self, int32_t name, Vector4f* value)
{
    *value = ThisMaterial(self).GetTextureScaleOffset(Name(name));
}

// The current pair is read first (with its message for a name the material has no texture
// for), then written back with one half replaced.
void Material_INTERNAL_CALL_SetTextureScaleImpl(MonoObject* self, int32_t name, const Vector2f* scale)
{
    Material& material = ThisMaterial(self);
    // Read from the caller's pointer before the material is queried, so the new half is settled
    // before the old pair is fetched.
    const Vector2f newScale = *scale;
    const Vector4f current = material.GetTextureScaleOffset(Name(name));
    // Only the scale changes. If the material holds (2, 2, 0.5, 0) and the script sets the scale
    // to (4, 1), the pair written is scale (4, 1) and offset (0.5, 0).
    material.SetTextureScaleOffset(Name(name), newScale, Vector2f(current.z, current.w));
}

void Material_INTERNAL_CALL_SetTextureOffsetImpl(MonoObject* self, int32_t name, const Vector2f* offset)
{
    Material& material = ThisMaterial(self);
    const Vector2f newOffset = *offset;
    const Vector4f current = material.GetTextureScaleOffset(Name(name));
    // The mirror case: x and y are kept. From (2, 2, 0.5, 0), a new offset of (0.25, 0.75) writes
    // scale (2, 2) and offset (0.25, 0.75).
    material.SetTextureScaleOffset(Name(name), Vector2f(current.x, current.y), newOffset);
}

MonoArray* MaterialArray(MonoObject* self, int32_t name, ShaderPropertyArrayElement element)
{
    // Uses the same copying helper as the global arrays, only with the material's built properties
    // as the store. There is no null case, because the material gives a reference and a dead one
    // has already thrown.
    return CopyShaderPropertyArrayToManaged(ThisMaterial(self).GetBuiltProperties(), name, element);
}

MonoArray* Material_GetFloatArrayImpl(MonoObject* self, int32_t name) { return MaterialArray(self, name, kShaderArrayFloat); }
MonoArray* Material_GetVectorArrayImpl(MonoObject* self, int32_t name) { return MaterialArray(self, name, kShaderArrayVector); }
MonoArray* Material_GetColorArrayImpl(MonoObject* self, int32_t name) { return MaterialArray(self, name, kShaderArrayColor); }
MonoArray* Material_GetMatrixArrayImpl(MonoObject* self, int32_t name) { return MaterialArray(self, name, kShaderArrayMatrix); }

void FillMaterialList(MonoObject* self, int32_t name, ShaderPropertyArrayElement element, MonoObject* list)
{
    // Fills the list the script passed in, so repeated reads can reuse one list where the array
    // getters make a new array each time.
    FillManagedListFromShaderPropertyArray(ThisMaterial(self).GetBuiltProperties(), name, element, list);
}

void Material_GetFloatArrayImplList(MonoObject* self, int32_t name, MonoObject* list) { FillMaterialList(self, name, kShaderArrayFloat, list); }
void Material_GetVectorArrayImplList(MonoObject* self, int32_t name, MonoObject* list) { FillMaterialList(self, name, kShaderArrayVector, list); }
void Material_GetColorArrayImplList(MonoObject* self, int32_t name, MonoObject* list) { FillMaterialList(self, name, kShaderArrayColor, list); }
void Material_GetMatrixArrayImplList(MonoObject* self, int32_t name, MonoObject* list) { FillMaterialList(self, name, kShaderArrayMatrix, list); }

void Material_Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    // Both ends are required and are looked up before self. If either is missing the exception
    // comes first, and the target material keeps its properties unchanged.
    Material& from = RequiredNativeOf<Material>(start);
    Material& to = RequiredNativeOf<Material>(end);
    // t is passed on as the script gave it; no clamping to the range 0 to 1 happens in this call.
    ThisMaterial(self).LerpProperties(from, to, t);
}

// ---- ShaderVariantCollection.

ShaderVariantCollection& ThisCollection(MonoObject* self) { return NativeThisOrThrow<ShaderVariantCollection>(self); }

// Variants are checked when they are added, not when they are made.
void ShaderVariant_Internal_CheckVariant(MonoObject*, int32_t, MonoArray*) {}

void ShaderVariantCollection_Internal_Create(MonoObject* managed)
{
    // The collection is made through the general object factory, which works from a type record.
    // That is why the result is a plain Object pointer and needs no cast below.
    const TypeRecord* type = ShaderVariantCollection::GetStaticTypeRecord();
    Object* made = ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
    // If nothing was made, the wrapper stays unbound, and the first call on it throws in
    // ThisCollection.
    if (made == nullptr)
        return;
    // The order of the next three steps matters. Reset comes first, so that the object has its
    // default state before a script can reach it through the wrapper.
    made->Reset();
    BindManagedWrapper(managed, made);
    // Waking comes last, when the object has both its defaults and its wrapper, so code that runs
    // on waking finds it complete.
    made->AwakeFromLoad(kAwakeModeClone);
}

int32_t ShaderVariantCollection_get_shaderCount(MonoObject* self) { return ThisCollection(self).GetShaderCount(); }
int32_t ShaderVariantCollection_get_variantCount(MonoObject* self) { return ThisCollection(self).GetVariantCount(); }

bool ShaderVariantCollection_AddInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    ShaderVariantCollection& collection = ThisCollection(self);
    // A variant is named by three things together: shader, pass type and keyword set. A null
    // shader is not refused here but passed on as a null pointer, and the collection's answer goes
    // back to the script.
    return collection.AddVariant(NativeOfManaged<Shader>(shader), passType, KeywordSetFromManagedStringArray(keywords));
}

bool ShaderVariantCollection_RemoveInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    ShaderVariantCollection& collection = ThisCollection(self);
    // The key is built exactly as in AddInternal. If one of them converted the keywords
    // differently, a variant that had been added could not be removed.
    return collection.RemoveVariant(NativeOfManaged<Shader>(shader), passType, KeywordSetFromManagedStringArray(keywords));
}

bool ShaderVariantCollection_ContainsInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    const ShaderVariantCollection& collection = ThisCollection(self);
    // The same key once more, this time on a const reference, since asking must not change the
    // collection.
    return collection.ContainsVariant(NativeOfManaged<Shader>(shader), passType, KeywordSetFromManagedStringArray(keywords));
}

void ShaderVariantCollection_Clear(MonoObject* self) { ThisCollection(self).Clear(); }
bool ShaderVariantCollection_get_isWarmedUp(MonoObject* self) { return ThisCollection(self).IsWarmedUp(); }
void ShaderVariantCollection_WarmUp(MonoObject* self) { ThisCollection(self).WarmUp(); }

// clang-format off
#define MORIX_SHADER_CALLS(CALL) \
    CALL("Shader", Find, Shader_Find) \
    CALL("Shader", FindBuiltin, Shader_FindBuiltin) \
    CALL("Shader", get_isSupported, Shader_get_isSupported) \
    CALL("Shader", get_maximumLOD, Shader_get_maximumLOD) \
    CALL("Shader", set_maximumLOD, Shader_set_maximumLOD) \
    CALL("Shader", get_globalMaximumLOD, Shader_get_globalMaximumLOD) \
    CALL("Shader", set_globalMaximumLOD, Shader_set_globalMaximumLOD) \
    CALL("Shader", get_globalRenderPipeline, Shader_get_globalRenderPipeline) \
    CALL("Shader", set_globalRenderPipeline, Shader_set_globalRenderPipeline) \
    CALL("Shader", get_renderQueue, Shader_get_renderQueue) \
    CALL("Shader", get_disableBatching, Shader_get_disableBatching) \
    CALL("Shader", EnableKeyword, Shader_EnableKeyword) \
    CALL("Shader", DisableKeyword, Shader_DisableKeyword) \
    CALL("Shader", IsKeywordEnabled, Shader_IsKeywordEnabled) \
    CALL("Shader", SetGlobalFloatImpl, Shader_SetGlobalFloatImpl) \
    CALL("Shader", SetGlobalIntImpl, Shader_SetGlobalIntImpl) \
    CALL("Shader", INTERNAL_CALL_SetGlobalVectorImpl, Shader_INTERNAL_CALL_SetGlobalVectorImpl) \
    CALL("Shader", INTERNAL_CALL_SetGlobalColorImpl, Shader_INTERNAL_CALL_SetGlobalColorImpl) \
    CALL("Shader", INTERNAL_CALL_SetGlobalMatrixImpl, Shader_INTERNAL_CALL_SetGlobalMatrixImpl) \
    CALL("Shader", SetGlobalTextureImpl, Shader_SetGlobalTextureImpl) \
    CALL("Shader", SetGlobalFloatArrayImpl, Shader_SetGlobalFloatArrayImpl) \
    CALL("Shader", SetGlobalVectorArrayImpl, Shader_SetGlobalVectorArrayImpl) \
    CALL("Shader", SetGlobalMatrixArrayImpl, Shader_SetGlobalMatrixArrayImpl) \
    CALL("Shader", SetGlobalBuffer, Shader_SetGlobalBuffer) \
    CALL("Shader", GetGlobalFloatImpl, Shader_GetGlobalFloatImpl) \
    CALL("Shader", GetGlobalIntImpl, Shader_GetGlobalIntImpl) \
    CALL("Shader", INTERNAL_CALL_GetGlobalVectorImpl, Shader_INTERNAL_CALL_GetGlobalVectorImpl) \
    CALL("Shader", INTERNAL_CALL_GetGlobalColorImpl, Shader_INTERNAL_CALL_GetGlobalColorImpl) \
    CALL("Shader", INTERNAL_CALL_GetGlobalMatrixImpl, Shader_INTERNAL_CALL_GetGlobalMatrixImpl) \
    CALL("Shader", GetGlobalTextureImpl, Shader_GetGlobalTextureImpl) \
    CALL("Shader", GetGlobalFloatArrayImpl, Shader_GetGlobalFloatArrayImpl) \
    CALL("Shader", GetGlobalVectorArrayImpl, Shader_GetGlobalVectorArrayImpl) \
    CALL("Shader", GetGlobalMatrixArrayImpl, Shader_GetGlobalMatrixArrayImpl) \
    CALL("Shader", GetGlobalFloatArrayImplList, Shader_GetGlobalFloatArrayImplList) \
    CALL("Shader", GetGlobalVectorArrayImplList, Shader_GetGlobalVectorArrayImplList) \
    CALL("Shader", GetGlobalMatrixArrayImplList, Shader_GetGlobalMatrixArrayImplList) \
    CALL("Shader", PropertyToID, Shader_PropertyToID) \
    CALL("Shader", TagToID, Shader_TagToID) \
    CALL("Shader", IDToTag, Shader_IDToTag) \
    CALL("Shader", WarmupAllShaders, Shader_WarmupAllShaders) \
    CALL("Material", Internal_CreateWithString, Material_Internal_CreateWithString) \
    CALL("Material", Internal_CreateWithShader, Material_Internal_CreateWithShader) \
    CALL("Material", Internal_CreateWithMaterial, Material_Internal_CreateWithMaterial) \
    CALL("Material", CopyPropertiesFromMaterial, Material_CopyPropertiesFromMaterial) \
    CALL("Material", get_shader, Material_get_shader) \
    CALL("Material", set_shader, Material_set_shader) \
    CALL("Material", get_passCount, Material_get_passCount) \
    CALL("Material", GetPassName, Material_GetPassName) \
    CALL("Material", FindPass, Material_FindPass) \
    CALL("Material", SetPass, Material_SetPass) \
    CALL("Material", get_renderQueue, Material_get_renderQueue) \
    CALL("Material", set_renderQueue, Material_set_renderQueue) \
    CALL("Material", get_globalIlluminationFlags, Material_get_globalIlluminationFlags) \
    CALL("Material", set_globalIlluminationFlags, Material_set_globalIlluminationFlags) \
    CALL("Material", get_enableInstancing, Material_get_enableInstancing) \
    CALL("Material", set_enableInstancing, Material_set_enableInstancing) \
    CALL("Material", get_doubleSidedGI, Material_get_doubleSidedGI) \
    CALL("Material", set_doubleSidedGI, Material_set_doubleSidedGI) \
    CALL("Material", GetTag, Material_GetTag) \
    CALL("Material", SetOverrideTag, Material_SetOverrideTag) \
    CALL("Material", GetShaderPassEnabled, Material_GetShaderPassEnabled) \
    CALL("Material", SetShaderPassEnabled, Material_SetShaderPassEnabled) \
    CALL("Material", EnableKeyword, Material_EnableKeyword) \
    CALL("Material", DisableKeyword, Material_DisableKeyword) \
    CALL("Material", IsKeywordEnabled, Material_IsKeywordEnabled) \
    CALL("Material", get_shaderKeywords, Material_get_shaderKeywords) \
    CALL("Material", set_shaderKeywords, Material_set_shaderKeywords) \
    CALL("Material", HasProperty, Material_HasProperty) \
    CALL("Material", SetFloatImpl, Material_SetFloatImpl) \
    CALL("Material", SetIntImpl, Material_SetIntImpl) \
    CALL("Material", INTERNAL_CALL_SetColorImpl, Material_INTERNAL_CALL_SetColorImpl) \
    CALL("Material", INTERNAL_CALL_SetVectorImpl, Material_INTERNAL_CALL_SetVectorImpl) \
    CALL("Material", INTERNAL_CALL_SetMatrixImpl, Material_INTERNAL_CALL_SetMatrixImpl) \
    CALL("Material", SetTextureImpl, Material_SetTextureImpl) \
    CALL("Material", SetBufferImpl, Material_SetBufferImpl) \
    CALL("Material", SetFloatArrayImpl, Material_SetFloatArrayImpl) \
    CALL("Material", SetVectorArrayImpl, Material_SetVectorArrayImpl) \
    CALL("Material", SetColorArrayImpl, Material_SetColorArrayImpl) \
    CALL("Material", SetMatrixArrayImpl, Material_SetMatrixArrayImpl) \
    CALL("Material", GetFloatImpl, Material_GetFloatImpl) \
    CALL("Material", GetIntImpl, Material_GetIntImpl) \
    CALL("Material", INTERNAL_CALL_GetColorImpl, Material_INTERNAL_CALL_GetColorImpl) \
    CALL("Material", INTERNAL_CALL_GetVectorImpl, Material_INTERNAL_CALL_GetVectorImpl) \
    CALL("Material", INTERNAL_CALL_GetMatrixImpl, Material_INTERNAL_CALL_GetMatrixImpl) \
    CALL("Material", GetTextureImpl, Material_GetTextureImpl) \
    CALL("Material", INTERNAL_CALL_GetTextureScaleAndOffsetImpl, Material_INTERNAL_CALL_GetTextureScaleAndOffsetImpl) \
    CALL("Material", INTERNAL_CALL_SetTextureScaleImpl, Material_INTERNAL_CALL_SetTextureScaleImpl) \
    CALL("Material", INTERNAL_CALL_SetTextureOffsetImpl, Material_INTERNAL_CALL_SetTextureOffsetImpl) \
    CALL("Material", GetFloatArrayImpl, Material_GetFloatArrayImpl) \
    CALL("Material", GetVectorArrayImpl, Material_GetVectorArrayImpl) \
    CALL("Material", GetColorArrayImpl, Material_GetColorArrayImpl) \
    CALL("Material", GetMatrixArrayImpl, Material_GetMatrixArrayImpl) \
    CALL("Material", GetFloatArrayImplList, Material_GetFloatArrayImplList) \
    CALL("Material", GetVectorArrayImplList, Material_GetVectorArrayImplList) \
    CALL("Material", GetColorArrayImplList, Material_GetColorArrayImplList) \
    CALL("Material", GetMatrixArrayImplList, Material_GetMatrixArrayImplList) \
    CALL("Material", Lerp, Material_Lerp) \
    CALL("ShaderVariantCollection/ShaderVariant", Internal_CheckVariant, ShaderVariant_Internal_CheckVariant) \
    CALL("ShaderVariantCollection", Internal_Create, ShaderVariantCollection_Internal_Create) \
    CALL("ShaderVariantCollection", get_shaderCount, ShaderVariantCollection_get_shaderCount) \
    CALL("ShaderVariantCollection", get_variantCount, ShaderVariantCollection_get_variantCount) \
    CALL("ShaderVariantCollection", AddInternal, ShaderVariantCollection_AddInternal) \
    CALL("ShaderVariantCollection", RemoveInternal, ShaderVariantCollection_RemoveInternal) \
    CALL("ShaderVariantCollection", ContainsInternal, ShaderVariantCollection_ContainsInternal) \
    CALL("ShaderVariantCollection", Clear, ShaderVariantCollection_Clear) \
    CALL("ShaderVariantCollection", get_isWarmedUp, ShaderVariantCollection_get_isWarmedUp) \
    CALL("ShaderVariantCollection", WarmUp, ShaderVariantCollection_WarmUp)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kShader, MORIX_SHADER_CALLS)
} // namespace

// The only function here that other code can call; the rest sits in the unnamed namespace. Names
// and functions come from the one MORIX_SHADER_CALLS list, so an entry's name and its function
// stay at the same position. A new call needs its own row there, or it is never registered.
// Despite its name, it registers the shader and variant collection calls too.
void RegisterMaterialBindings() { RegisterInternalCallTable(kShaderNames, kShaderFunctions); }
} // namespace morix
