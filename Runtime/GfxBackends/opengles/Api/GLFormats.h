#pragma once
// The GL translation tables of one GLApi: the GL triple (internal format, external format,
// type) and storage choice of every graphics format, the GL types of the vertex component
// formats, the GL identifiers of the labelled object kinds, the two framebuffer binding targets,
// and the sampler-type dimensions; and the reverse map from a GL internal format. Built once
// right after the capability set-up, read-only afterwards (thread of the GL context).

#include <cstdint>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace morix
{
struct GraphicsCapabilitiesGL;

enum GLFormatFlag : uint32_t
{
    kGLFormatImmutableStorage = 1,
};
struct GLFormatEntry
{
    GLenum internalFormat = 0;
    GLenum externalFormat = 0;
    GLenum type = 0;
    uint32_t flags = 0;
};
enum GLVertexTypeFlag : uint32_t
{
    kGLVertexTypeInteger = 1,
    kGLVertexTypeNormalized = 2,
};
struct GLVertexType
{
    GLenum type = 0;
    uint32_t flags = 0;
};

struct GLTranslationTables
{
    GLFormatEntry formats[kGraphicsFormatCount];
    GLVertexType vertexTypes[kVertexFormatCount];
    GLenum objectLabelKinds[10] = {};
    GLenum framebufferTargets[2] = {}; // draw, read
};

// Fills the tables from the capability block at the (final) level.
void BuildGLTranslationTables(GLTranslationTables& tables, const GraphicsCapabilitiesGL& caps, GLContextLevel level);

// Reads of the current GLApi's tables (the one Init last published).
const GLFormatEntry& GetGLFormat(int graphicsFormat);
const GLVertexType& GetVertexGLType(int vertexFormat);
GLenum GetObjectLabelKind(GLObjectKind kind);
GLenum GetFramebufferTarget(int which);

// The graphics format of a GL internal format; RGBA8 for one outside the map.
GraphicsFormat GetGraphicsFormatFromGL(GLenum internalFormat);
// The dimension (2 ... 7) of a GLSL sampler type, -1 for another type.
int GetSamplerDimension(GLenum samplerType);
bool IsMultisampleSamplerType(GLenum samplerType);

// The linear graphics format of a texture format, none for none.
GraphicsFormat GetGraphicsFormatOfTextureFormat(int textureFormat);
} // namespace morix
