/*
 * Draws textures into GUI rectangles as one quad or a grid of nine cells, and keeps the GUI matrix
 * and the built-in materials in one state object. The shorter DrawGUITexture overloads fill in
 * defaults and end in the longest one, which snaps the rectangle to device pixels, fills a chunk
 * of dynamic geometry, writes the texture and rectangle properties into the material and draws the
 * chosen passes. SetGUIMatrix has to run before the drawing it should affect, since alignment
 * reads the stored matrices. Materials are held as instance IDs, so a destroyed one resolves to
 * null and is made again at the next draw.
 */
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

namespace morix
{
namespace
{
constexpr const char* kGUITextureShaderName = "Hidden/Internal-GUITexture";
constexpr const char* kGUIRoundedRectShaderName = "Hidden/Internal-GUIRoundedRect";
// The lightmap usage mode of textures the GUI never rescales.
constexpr int32_t kUsageModeNeverRescaled = 6;
constexpr uint32_t kGUIVertexChannels = 13;

struct GUIDrawingState
{
    // The inverse comes from the caller of SetGUIMatrix and is not checked; alignment goes out
    // through matrix and back through inverse, so the two must be set as a pair.
    Matrix4x4f matrix = Matrix4x4f::Identity();
    Matrix4x4f inverse = Matrix4x4f::Identity();
    // Cached by SetGUIMatrix so that alignment can round directly instead of transforming twice;
    // it has to change whenever matrix does.
    bool matrixIsIdentity = true;
    // Zero means no material has been made yet; the ID is resolved again at each use.
    InstanceID textureMaterial = 0;
    InstanceID roundedRectMaterial = 0;
    bool reportedTextureShader = false;
    bool reportedRoundedRectShader = false;
};
GUIDrawingState s_State;

// Has to describe the same fields as GUIVertex, because chunks are filled with that struct and
// drawn through this layout.
PredefinedVertexLayout s_GUIVertexLayout(kGUIVertexChannels);


// A power of two has a single bit set, so clearing the lowest bit leaves 0: 64 & 63 is 0, 100 & 99
// is 96. Zero passes the test and negative values fail it.
bool IsPowerOfTwo(int32_t value) { return value >= 0 && (value & (value - 1)) == 0; }

// Makes the material of the named built-in shader; a shader the resources lack is reported once.
// Without a shader name map no game is loaded yet (a tool editing a GUI texture): nothing to
// look up and nothing to report, and a later call looks again.
void EnsureMaterial(InstanceID& slot, const char* shaderName, bool& reported)
{
    if (PPtr<Material>::FromInstanceID(slot).Get() != nullptr)
        return;
    // The old ID no longer resolves, so it is dropped before the lookups that may return early.
    slot = 0;
    ScriptMapper* mapper = ScriptMapperInstance();
    if (mapper == nullptr)
        return;
    Shader* shader = mapper->LookUpShaderByName(String(shaderName));
    if (shader == nullptr)
    {
        if (!reported)
            MORIX_LOG_ERROR("The built-in shader \"%s\" is missing: GUI textures drawn with it draw nothing", shaderName);
        reported = true;
        return;
    }
    // The slot is written only on success; a failed creation leaves it 0 and the next call tries
    // again.
    if (Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved))
        slot = material->GetInstanceID();
}

Vector2f TransformGUIPoint(const Matrix4x4f& matrix, float x, float y)
{
    // There is no divide by w, so the result holds for affine matrices only. The third component
    // is 1, so the matrix's third column adds to x and y too.
    const Vector4f p = matrix.MultiplyVector4(Vector4f(x, y, 1.0f, 1.0f));
    return Vector2f(p.x, p.y);
}

float Clamp(float value, float bound)
{
    if (value < 0.0f)
        return 0.0f;
    return std::min(value, bound);
}
} // namespace

// Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
// Edges half a pixel apart from the grid therefore move the same way on both sides of the origin.
float RoundGUIPixel(float value) { return std::floor(value + 0.5f); }

void FillNineSliceQuad(const float columns[4], const float rows[4], const float us[4], const float vs[4], uint32_t color, GUIVertex* vertices,
                       uint16_t* indices)
{
    // Rows and columns are written in the order given, so the caller decides which edge is row 0;
    // DrawGUITexture passes the bottom edge first.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            vertices[4 * r + c] = GUIVertex{columns[c], rows[r], 0.0f, color, us[c], vs[r]};
    int k = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // The top index of a cell is i + 5, so i stops at 4 * 2 + 2 = 10 and the highest
            // vertex used is 15. The cell at r = 1, c = 2 has i = 6 and gives 6, 10, 7, 7, 10, 11.
            const uint16_t i = static_cast<uint16_t>(4 * r + c);
            const uint16_t cell[6] = {i, static_cast<uint16_t>(i + 4), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1),
                                      static_cast<uint16_t>(i + 4), static_cast<uint16_t>(i + 5)};
            std::memcpy(indices + k, cell, sizeof(cell));
            k += 6;
        }
}

// The two materials are independent: one missing shader does not keep the other material from
// being made.
void EnsureGUIMaterials()
{
    EnsureMaterial(s_State.textureMaterial, kGUITextureShaderName, s_State.reportedTextureShader);
    EnsureMaterial(s_State.roundedRectMaterial, kGUIRoundedRectShaderName, s_State.reportedRoundedRectShader);
}

// Only resolves the stored ID and makes nothing, so it returns null until EnsureGUIMaterials has
// succeeded.
Material* GetGUITextureMaterial() { return PPtr<Material>::FromInstanceID(s_State.textureMaterial).Get(); }

Shader* GetGUITextureShader()
{
    Material* material = GetGUITextureMaterial();
    return material != nullptr ? material->GetShaderOrError() : nullptr;
}

VertexLayout* GetGUIVertexLayout() { return s_GUIVertexLayout.GetLayout(); }

void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_State.matrix = matrix;
    s_State.inverse = inverse;
    // A matrix within 1e-5 of identity counts as identity, and alignment then ignores both stored
    // matrices.
    s_State.matrixIsIdentity = matrix.IsIdentity(1e-5f);
}

const Matrix4x4f& GetGUIMatrix() { return s_State.matrix; }

Vector2f AlignPointToDevice(const Vector2f& point)
{
    if (s_State.matrixIsIdentity)
        return Vector2f(RoundGUIPixel(point.x), RoundGUIPixel(point.y));
    // The rounding has to happen in device space: the point goes through the matrix, is rounded
    // there and comes back through the inverse. With a scale of 2, x = 10.3 becomes 20.6, rounds
    // to 21 and returns as 10.5.
    const Vector2f device = TransformGUIPoint(s_State.matrix, point.x, point.y);
    return TransformGUIPoint(s_State.inverse, RoundGUIPixel(device.x), RoundGUIPixel(device.y));
}

Rectf AlignRectToDevice(const Rectf& rect)
{
    if (s_State.matrixIsIdentity)
    {
        // The edges are rounded, not the size, so rectangles that share an edge still meet after
        // alignment. With x = 0.4 and width 10.2 the edges 0.4 and 10.6 become 0 and 11, which
        // makes the width 11.
        const float x0 = RoundGUIPixel(rect.x);
        const float y0 = RoundGUIPixel(rect.y);
        const float x1 = RoundGUIPixel(rect.x + rect.width);
        const float y1 = RoundGUIPixel(rect.y + rect.height);
        return Rectf(x0, y0, x1 - x0, y1 - y0);
    }
    // Only these two opposite corners are aligned; the other two follow from the rectangle they
    // span.
    const Vector2f first = AlignPointToDevice(Vector2f(rect.x, rect.y));
    const Vector2f second = AlignPointToDevice(Vector2f(rect.x + rect.width, rect.y + rect.height));
    return Rectf(first.x, first.y, second.x - first.x, second.y - first.y);
}

void SetGUIMainTexture(ShaderPropertyStore& store, Texture* texture, int32_t testWidth, int32_t testHeight)
{
    // The property IDs are looked up once, on the first call, and reused afterwards.
    static const TexturePropertyIds kMainTex(ShaderPropertyNameToID("_MainTex"), ShaderPropertyNameToID("_MainTex_ST"),
                                             ShaderPropertyNameToID("_MainTex_TexelSize"), ShaderPropertyNameToID("_MainTex_HDR"));
    // A null texture is still stored, replacing the previous one, but its scale and offset are
    // left as they were.
    store.SetTexture(kMainTex, texture);
    if (texture == nullptr)
        return;
    const int32_t dataWidth = texture->GetDataWidth();
    const int32_t dataHeight = texture->GetDataHeight();
    const int32_t deviceWidth = texture->GetGLWidth();
    const int32_t deviceHeight = texture->GetGLHeight();
    const bool deviceNative = deviceWidth == dataWidth && deviceHeight == dataHeight;
    float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // The scale leaves 1 only when all of these hold: a tested side is not a power of two, the
    // texture is 2D, its device size differs from its data size, and its usage mode allows
    // rescaling.
    if ((!IsPowerOfTwo(testWidth) || !IsPowerOfTwo(testHeight)) && texture->GetDimension() == kTexDim2D && !deviceNative &&
        texture->GetUsageMode() != kUsageModeNeverRescaled)
    {
        // The master texture limit drops top mip levels, so it applies only to textures that have
        // mips. Both sizes are shifted alike to compare the same level.
        const int32_t shift = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        const int32_t shiftedWidth = deviceWidth >> shift;
        const int32_t shiftedHeight = deviceHeight >> shift;
        // The scale is the part of the device texture that holds image data: 100 texels in a width
        // of 128 give 0.78125. A device size shifted down to 0 falls back to 1, which avoids
        // dividing by zero.
        scale[0] = shiftedWidth < 1 ? 1.0f : static_cast<float>(dataWidth >> shift) / static_cast<float>(shiftedWidth);
        scale[1] = shiftedHeight < 1 ? 1.0f : static_cast<float>(dataHeight >> shift) / static_cast<float>(shiftedHeight);
    }
    store.SetTextureScaleOffset(kMainTex, scale, offset);
}

void SetGUIRoundedRectProperties(ShaderPropertyStore& store, const Rectf& rect, const Vector4f& borderWidths, const Vector4f& cornerRadiuses)
{
    const float rectValues[4] = {rect.x, rect.y, std::max(rect.width, 0.0f), std::max(rect.height, 0.0f)};
    store.SetFloatArray(ShaderPropertyNameToID("_Rect"), kShaderPropertyFloat, rectValues, 4);
    // No radius may exceed half the shorter side, or corners on the same side would overlap. A 100
    // by 40 rectangle has a limit of 20, so a radius of 30 becomes 20.
    const float limit = std::min(rect.height / 2.0f, rect.width / 2.0f);
    const float radii[4] = {Clamp(cornerRadiuses.x, limit), Clamp(cornerRadiuses.y, limit), Clamp(cornerRadiuses.z, limit),
                            Clamp(cornerRadiuses.w, limit)};
    store.SetFloatArray(ShaderPropertyNameToID("_CornerRadiuses"), kShaderPropertyFloat, radii, 4);
    float widths[4];
    // Four zero widths stand for no border given, and each width then becomes the full size of the
    // rectangle along its axis. If even one is set, the others stay 0.
    if (borderWidths.x == 0.0f && borderWidths.y == 0.0f && borderWidths.z == 0.0f && borderWidths.w == 0.0f)
    {
        widths[0] = rect.width, widths[1] = rect.height, widths[2] = rect.width, widths[3] = rect.height;
    }
    else
    {
        // This uses the radii already limited above, so they have to be computed first. With a
        // width of 100 and a radius of 20 the border can reach 80.
        widths[0] = Clamp(borderWidths.x, rect.width - radii[0]);
        widths[1] = Clamp(borderWidths.y, rect.height - radii[1]);
        widths[2] = Clamp(borderWidths.z, rect.width - radii[2]);
        widths[3] = Clamp(borderWidths.w, rect.height - radii[3]);
    }
    store.SetFloatArray(ShaderPropertyNameToID("_BorderWidths"), kShaderPropertyFloat, widths, 4);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
                    int32_t topBorder, int32_t bottomBorder, float borderScale, uint32_t color, const Vector4f& borderWidths,
                    const Vector4f& cornerRadiuses, Material* material, int32_t pass)
{
    // Runs before the texture check, so even a call with a null texture gets the materials made.
    EnsureGUIMaterials();
    if (texture == nullptr)
    {
        MORIX_LOG_ERROR("DrawGUITexture: texture is null");
        return;
    }
    GfxDevice* device = CurrentGfxDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    VertexLayout* layout = GetGUIVertexLayout();
    if (material == nullptr)
        material = GetGUITextureMaterial();
    // Without a device, a layout or a material the call draws nothing and logs nothing here.
    if (buffer == nullptr || layout == nullptr || material == nullptr)
        return;

    float tx = 0.0f;
    float ty = 0.0f;
    texture->GetTexelSize(tx, ty);
    // sourceRect is given in fractions of the image, and this converts them to texture
    // coordinates. With 100 texels and a texel size of 0.01, us is 1, and a source x of 0.25 with
    // width 0.5 gives u from 0.25 to 0.75.
    const float us = static_cast<float>(texture->GetDataWidth()) * tx;
    const float vs = static_cast<float>(texture->GetDataHeight()) * ty;
    const float u0 = us * sourceRect.x;
    const float u1 = us * (sourceRect.x + sourceRect.width);
    const float v0 = vs * sourceRect.y;
    const float v1 = vs * (sourceRect.y + sourceRect.height);

    const Rectf aligned = AlignRectToDevice(screenRect);
    const float x0 = aligned.x;
    const float x3 = aligned.x + aligned.width;
    const float y0 = aligned.y;
    const float y3 = aligned.y + aligned.height;

    DynamicGeometryChunkHandle chunk;
    // One non-zero border is enough for the full grid; sides with a zero border then give cells of
    // no width or height.
    const bool borders = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const uint32_t vertexCount = borders ? 16u : 4u;
    const uint32_t indexCount = borders ? 54u : 6u;
    // Asked for before the material is touched, so a failed request leaves the caller's material
    // unchanged.
    if (!buffer->GetChunkMode2(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    auto* vertices = static_cast<GUIVertex*>(chunk.vertexData);
    auto* indices = static_cast<uint16_t*>(chunk.indexData);
    if (!borders)
    {
        const float xs[2] = {x0, x3};
        const float us2[2] = {u0, u1};
        // GUI y runs downward while row 0 takes v0, so the bottom edge y3 comes first; swapping
        // the order would flip the image.
        const float ys[2] = {y3, y0};
        const float vs2[2] = {v0, v1};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                vertices[2 * r + c] = GUIVertex{xs[c], ys[r], 0.0f, color, us2[c], vs2[r]};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(indices, quad, sizeof(quad));
    }
    else
    {
        // a is the inner corner at the bottom left and b the one at the top right. They are
        // aligned again because adding a border to an aligned edge need not land on a device pixel
        // once the matrix scales.
        const Vector2f a = AlignPointToDevice(Vector2f(x0 + static_cast<float>(leftBorder), y3 - static_cast<float>(bottomBorder)));
        const Vector2f b = AlignPointToDevice(Vector2f(x3 - static_cast<float>(rightBorder), y0 + static_cast<float>(topBorder)));
        const float xs[4] = {x0, a.x, b.x, x3};
        // borderScale changes only how much of the texture a border covers, not its size on
        // screen. A left border of 10 with scale 2 and tx 0.01 takes 0.2 of u and is still 10 GUI
        // units wide.
        const float columnsU[4] = {u0, u0 + static_cast<float>(leftBorder) * borderScale * tx, u1 - static_cast<float>(rightBorder) * borderScale * tx, u1};
        const float ys[4] = {y3, a.y, b.y, y0};
        const float rowsV[4] = {v0, v0 + static_cast<float>(bottomBorder) * borderScale * ty, v1 - static_cast<float>(topBorder) * borderScale * ty, v1};
        FillNineSliceQuad(xs, ys, columnsU, rowsV, color, vertices, indices);
    }
    // The vertices and indices have to be complete here; the chunk is drawn below, after its
    // release.
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);

    // The caller's material takes the texture and the rectangle.
    SharedMaterialData* shared = material->GetSharedData();
    // The properties must be built before values are written into them.
    if (shared == nullptr || !shared->HasFlag(kPropertiesValid))
        material->BuildProperties();
    // Unsharing comes before the writes so that they go into this material's own data. The pointer
    // is fetched again afterwards because the data block may have been replaced.
    material->UnshareData();
    shared = material->GetSharedData();
    if (shared == nullptr)
        return;
    // The property writes below change what the passes would set, so cached pass state must not
    // outlive them.
    shared->InvalidatePassCache();
    SetGUIMainTexture(shared->properties, texture, texture->GetDataWidth(), texture->GetDataHeight());
    // The shader gets screenRect as passed in, while the vertices use the aligned rectangle.
    SetGUIRoundedRectProperties(shared->properties, screenRect, borderWidths, cornerRadiuses);

    const int32_t passCount = material->GetPassCount();
    // This only logs. The loop below then finds no matching index and draws nothing, though the
    // material has already taken the texture and rectangle.
    if (pass >= passCount)
        MORIX_LOG_ERROR("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass, material->GetName(), passCount);
    if (passCount < 1)
        return;
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (context == nullptr)
        return;
    Shader* shader = material->GetShaderOrError();
    const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int32_t i = 0; i < passCount; ++i)
    {
        // A negative pass draws every pass in order; otherwise only the matching index goes on.
        if (pass >= 0 && i != pass)
            continue;
        // Returns the vertex channels the pass reads, or -1 when it cannot be set. Passes can
        // differ here, so the declaration is fetched for each one.
        const int32_t channels = material->SetPassOfSubShader(i, *context, subShader, true);
        if (channels == -1)
            continue;
        VertexDeclaration* declaration = layout->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, kVertexLayoutFlagsNone);
        buffer->DrawChunk(chunk, static_cast<uint32_t>(channels), layout->GetPresentChannels(), declaration, nullptr, 0);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
                    int32_t topBorder, int32_t bottomBorder, float borderScale, uint32_t color, Material* material, int32_t pass)
{
    // Zero widths and radiuses give square corners and take the branch of
    // SetGUIRoundedRectProperties that widens the border to the whole rectangle.
    DrawGUITexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, borderScale, color,
                   Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                    int32_t bottomBorder, float borderScale, uint32_t color, Material* material, int32_t pass)
{
    // The source rectangle (0, 0, 1, 1) selects the whole image.
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, borderScale, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
                    int32_t topBorder, int32_t bottomBorder, uint32_t color, Material* material, int32_t pass)
{
    // With a border scale of 1, a border of n GUI units covers n texels.
    DrawGUITexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, 1.0f, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, uint32_t color, Material* material, int32_t pass)
{
    // Four zero borders select the plain quad of 4 vertices and 6 indices.
    DrawGUITexture(screenRect, texture, sourceRect, 0, 0, 0, 0, 1.0f, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                    int32_t bottomBorder, uint32_t color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, 1.0f, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, uint32_t color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, 1.0f, color, material, pass);
}

// Resets only the matrices and their flag, which have to agree; the material IDs are left alone.
void InitializeGUITextureDrawing()
{
    s_State.matrix.SetIdentity();
    s_State.inverse.SetIdentity();
    s_State.matrixIsIdentity = true;
}

// With both IDs at 0, the next EnsureGUIMaterials makes new materials. The reported flags stay
// set, so a missing shader is not logged a second time.
void CleanupGUITextureDrawing()
{
    // The materials belong to the object registry; only the references go.
    s_State.textureMaterial = 0;
    s_State.roundedRectMaterial = 0;
}
} // namespace morix
