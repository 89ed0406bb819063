/*
 * Keeps a process-wide table of fallback texture bindings, one per texture dimension plus one for
 * multisampled textures, and hands out references to them. The table can be filled one record at a
 * time or in a single pass over an array of texture IDs, which goes through the same assignment
 * routine as other bindings.
 */
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"

#include <array>

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

namespace morix
{
namespace
{
struct DefaultTextureTable
{
    std::array<TextureBinding, kTexDimCount> plain{};
    TextureBinding multisampled{};
};
// constinit guarantees initialisation at compile time, so static constructors in other files can
// use the table whatever their order.
constinit DefaultTextureTable s_DefaultTextures;

const char* DimensionName(int32_t dimension)
{
    const char* name = GetTextureDimensionName(static_cast<TextureDimension>(dimension));
    return name != nullptr ? name : "unknown";
}
} // namespace

const TextureBinding& GetDefaultTextureForDimension(int32_t dimension, bool multisampled)
{
    // The multisampled record serves every dimension. Otherwise a dimension out of range gets the
    // kTexDimNone record, so the index stays inside the array.
    if (multisampled)
        return s_DefaultTextures.multisampled;
    return s_DefaultTextures.plain[dimension >= 0 && dimension < kTexDimCount ? dimension : kTexDimNone];
}

void SetDefaultTextureForDimension(int32_t dimension, bool multisampled, int32_t textureId)
{
    if (dimension < 0 || dimension >= kTexDimCount)
        return;
    TextureBinding& record = multisampled ? s_DefaultTextures.multisampled : s_DefaultTextures.plain[dimension];
    record.textureId = textureId;
    // Texture ID 0 marks an empty record, whose dimension is therefore kTexDimNone whatever was
    // passed.
    record.dimension = textureId != 0 ? dimension : kTexDimNone;
    record.multisampled = multisampled ? 1 : 0;
}

void AssignTextureToBinding(int32_t& textureId, int32_t& dimension, int32_t required, int32_t& xrUsage, int32_t& multisampled,
                            int32_t newTextureId, int32_t newDimension, const char* propertyName)
{
    // A mismatch is only reported; the assignment below still takes place. Clearing a binding (ID
    // 0 with kTexDimNone) or a property that accepts any dimension logs nothing.
    if ((newTextureId != 0 || newDimension != kTexDimNone) && required != kTexDimAny && required != newDimension)
        MORIX_LOG_ERROR("Error assigning %s texture to %s texture property '%s': Dimensions must match", DimensionName(newDimension),
                        DimensionName(required), propertyName);
    textureId = newTextureId;
    dimension = newDimension;
    xrUsage = 0;
    multisampled = 0;
}

void AssignDefaultTextureRecords(const int32_t (&textureIds)[kTexDimCount])
{
    for (int32_t dimension = 0; dimension < kTexDimCount; ++dimension)
    {
        TextureBinding& record = s_DefaultTextures.plain[dimension];
        AssignTextureToBinding(record.textureId, record.dimension, record.acceptedDimension, record.xrUsage, record.multisampled,
                               textureIds[dimension], dimension, "default TexEnvs");
    }
    TextureBinding& special = s_DefaultTextures.multisampled;
    AssignTextureToBinding(special.textureId, special.dimension, special.acceptedDimension, special.xrUsage, special.multisampled,
                           textureIds[kTexDim2D], kTexDim2D, "default TexEnvs");
    // Has to follow the assignment, which resets the flag to 0.
    special.multisampled = 1;
}

void ResetDefaultTextureRecords() { s_DefaultTextures.plain.fill(TextureBinding{}); }
} // namespace morix
