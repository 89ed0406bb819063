#pragma once
// The internal calls of "MorixEngine.ImageConversion": EncodeToPNG, EncodeToJPG and
// EncodeToEXR (a byte array, or null after a logged refusal) and LoadImage. A null or dead
// texture throws "NullReferenceException" without a message; a texture scripts cannot read
// throws the engine's exception naming it. Main thread.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
MonoArray* ImageConversion_EncodeToPNG(MonoObject* texture);
// The quality is clamped to 0..100.
MonoArray* ImageConversion_EncodeToJPG(MonoObject* texture, int32_t quality);
MonoArray* ImageConversion_EncodeToEXR(MonoObject* texture, int32_t flags);
// Compresses to DXT5 when the texture is in a DXT format now.
bool ImageConversion_LoadImage(MonoObject* texture, MonoArray* data, uint8_t markNonReadable);

// Registers the four, in that order.
void RegisterImageConversionBindings();
} // namespace morix
