#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"

#include <array>

namespace morix
{
namespace
{
struct DefaultTextureTable
{
    constexpr DefaultTextureTable()
    {
        for (int32_t dimension = 0; dimension < kTexDimCount; ++dimension)
        {
            plain[dimension].dimension = dimension < kTexDim2D ? int32_t(kTexDim2D) : dimension;
            multisampled[dimension].dimension = plain[dimension].dimension;
            multisampled[dimension].multisampled = 1;
        }
    }
    std::array<TextureBinding, kTexDimCount> plain{};
    std::array<TextureBinding, kTexDimCount> multisampled{};
};
constinit DefaultTextureTable s_DefaultTextures;

// "None", "any" and unknown dimensions bind the 2D default.
int32_t DefaultTextureSlot(int32_t dimension) { return dimension >= kTexDim2D && dimension < kTexDimCount ? dimension : kTexDim2D; }
} // namespace

const TextureBinding& GetDefaultTextureForDimension(int32_t dimension, bool multisampled)
{
    const int32_t slot = DefaultTextureSlot(dimension);
    return multisampled ? s_DefaultTextures.multisampled[slot] : s_DefaultTextures.plain[slot];
}

void SetDefaultTextureForDimension(int32_t dimension, bool multisampled, int32_t textureId)
{
    if (dimension < kTexDim2D || dimension >= kTexDimCount)
        return;
    (multisampled ? s_DefaultTextures.multisampled : s_DefaultTextures.plain)[dimension].textureId = textureId;
}
} // namespace morix
