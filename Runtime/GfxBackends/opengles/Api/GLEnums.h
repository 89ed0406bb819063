#pragma once
// The engine-enumeration-to-GL tables of the OpenGL back end: one constant array read by
// segment, and the compare-function table. Constant data; any thread.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

namespace morix
{
class GLApi;
enum GLEnumSegment : int
{
    kGLEnumSwizzle = 0,
    kGLEnumSRGBDecode = 6,
    kGLEnumInvalid = 8,
    kGLEnumCapability = 16,
    kGLEnumBufferKind = 40,
    kGLEnumTextureFilter = 50,
    kGLEnumWrapMode = 59,
    kGLEnumDrawBuffer = 66,
    kGLEnumClearTarget = 76,
    kGLEnumShaderStage = 80,
    kGLEnumTopology = 88,
    kGLEnumStencilOp = 96,
    kGLEnumBlendOp = 104,
    kGLEnumBlendFactor = 144,
    kGLEnumTableSize = 155,
};
// The entry at a table index; 0 outside the table.
GLenum GetGLEnum(int index);
GLenum GetGLTopology(GfxPrimitiveType topology);
GLenum GetGLCompareFunction(int compare);
// GL_TEXTURE_2D ... GL_TEXTURE_CUBE_MAP_ARRAY for the dimensions 2D to cube array, and
// GL_TEXTURE_BUFFER for 7 (a buffer read as a texture); else 0.
GLenum GetGLTextureTargetOfDimension(TextureDimension dimension);
// The dimension of a GL texture target, none for another value.
TextureDimension GetDimensionOfGLTextureTarget(GLenum target);
// The resolver every entry of GLApi's texture-target table starts as: it installs the routine
// that answers for the dimension and calls it.
GLenum ChooseTextureTargetResolver(GLApi& api, TextureDimension dimension, GLuint texture, const void* data);
} // namespace morix
