#pragma once
// Shader variants: one runtime sub-program from a stored sub-program record, or from the entry
// of the shader's unpacked blob that the record names.
//
// The cheap refusals come first (the device's tier, its requirement bits, the program type),
// then the blob entry (a missing or unreadable entry falls back to the record's own lists), then
// the layout: vertex inputs, loose values, constant buffers (each registered zero-filled with the
// device under its name and size), textures, random-write targets, samplers and buffers. A
// variant that needs more textures or random-write targets than the device has is refused with
// one warning per text and shader.
//
// Every parameter name the variant reads goes into the pass's used-property set (built-in names
// aside), under that set's lock.
//
// Threads: the thread that builds the shader's runtime form (the main thread).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class GpuProgramParameters;
class RuntimeSubProgram;
class SerializedSubProgram;
class Shader;
struct MatrixParameter;
struct UsedPropertyNames;
struct VectorParameter;

// A new variant (owned by the caller; deleted with MORIX_DELETE under "Shader" or handed to a
// program set), or null when it cannot run here. shader may be null ("<unknown shader>").
RuntimeSubProgram* CreateRuntimeSubProgram(const SerializedSubProgram& record, UsedPropertyNames* usedNames, Shader* shader);

// True when a program of the type can be made on the calling thread's device; silent.
bool CanCreateGpuProgramType(int32_t programType, Shader* shader);

// The vectors, then the matrices (rows as stored, four columns), of one constant buffer or
// structure (-1: none).
void AddVectorAndMatrixParams(GpuProgramParameters& layout, const dynamic_array<MatrixParameter>& matrices,
                              const dynamic_array<VectorParameter>& vectors, int32_t constantBuffer, int32_t structIndex,
                              UsedPropertyNames* usedNames);
} // namespace morix
