#pragma once
// The native side of the script entries that read and write shader properties: the global
// shader properties (with built-in parameter names routed to the calling thread's device),
// and the array, list and texture getters shared by the global store, property blocks and
// materials.
//
// A name id whose top two bits are 01 names a built-in vector of the device and 10 a built-in
// matrix (the low 30 bits are the index); -1 names nothing. Built-in writes change only the
// calling thread's device and set its changed flag; they never enter the global store. Property
// blocks and materials never route to the device: their stores are written as they are.
//
// Missing values read as 0, the zero vector, the identity and null. Array getters give null for
// a missing or empty entry; list getters replace an items array that is too short, copy, set
// the size and move the version on (a missing entry leaves size 0, version moved on).
//
// Main thread only (the global store and the device's built-in values are not locked).

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class ShaderPropertyStore;
class Texture;

// The element type of a managed array or list of property values.
enum ShaderPropertyArrayElement : int32_t
{
    kShaderArrayFloat = 0,
    kShaderArrayVector = 1,
    kShaderArrayMatrix = 2,
    // Vectors handed out as Color elements.
    kShaderArrayColor = 3,
};

bool IsBuiltinVectorPropertyName(int32_t name);
bool IsBuiltinMatrixPropertyName(int32_t name);

// The global store (null before the graphics start-up made it).
ShaderPropertyStore* GetGlobalShaderPropertyStore();

void SetGlobalShaderFloat(int32_t name, float value);
void SetGlobalShaderVector(int32_t name, const Vector4f& value);
void SetGlobalShaderMatrix(int32_t name, const Matrix4x4f& value);
void SetGlobalShaderTexture(int32_t name, const Texture* texture);
// A device buffer by its handle (0: none).
void SetGlobalShaderBuffer(int32_t name, int32_t bufferHandle);
float GetGlobalShaderFloat(int32_t name);
Vector4f GetGlobalShaderVector(int32_t name);
Matrix4x4f GetGlobalShaderMatrix(int32_t name);

// The value of a store's entry, or the default when missing.
float GetShaderPropertyFloat(const ShaderPropertyStore& store, int32_t name);
Vector4f GetShaderPropertyVector(const ShaderPropertyStore& store, int32_t name);
Matrix4x4f GetShaderPropertyMatrix(const ShaderPropertyStore& store, int32_t name);
// The texture of the entry's texture id; null when missing, 0 or no longer known.
Texture* GetShaderPropertyTexture(const ShaderPropertyStore& store, int32_t name);
// The same as its managed object (null when none).
MonoObject* GetShaderPropertyTextureObject(const ShaderPropertyStore& store, int32_t name);

// The elements of the kind that the first count elements of a managed array stand for: count
// bounded by the bytes the array holds (whatever its element type), 0 for a null array or a
// count below 1. Nothing past the array is ever read.
int32_t ManagedPropertyArrayCount(MonoArray* values, ShaderPropertyArrayElement element, int32_t count);
// The first count elements of the managed array (count bounded as above) as the entry's
// values; counts above 1023 are cut by the store.
void SetShaderPropertyArrayFromManaged(ShaderPropertyStore& store, int32_t name, ShaderPropertyArrayElement element, MonoArray* values,
                                       int32_t count);
// A new managed array holding the entry's values; null for a missing or empty entry.
MonoArray* CopyShaderPropertyArrayToManaged(const ShaderPropertyStore& store, int32_t name, ShaderPropertyArrayElement element);
// Fills the managed List of that element type (see above); a null list or an object that is
// no List does nothing.
void FillManagedListFromShaderPropertyArray(const ShaderPropertyStore& store, int32_t name, ShaderPropertyArrayElement element,
                                            MonoObject* list);
} // namespace morix
