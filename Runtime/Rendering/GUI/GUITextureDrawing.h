#pragma once
// Texture drawing in GUI space: DrawGUITexture draws a texture into a screen rectangle (y
// downward), nine-sliced by pixel borders, tinted by a vertex colour, with rounded corners and
// border widths handed to the shader, through the caller's material or the built-in GUI
// texture material. The caller's material is changed: it gets the texture and the rectangle's
// properties. The unit also owns the GUI matrix (GUI space to device pixels) with its pixel
// alignment, and the lazily made built-in materials ("Hidden/Internal-GUITexture" and
// "Hidden/Internal-GUIRoundedRect") that GUI textures draw with too.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
class Material;
class Shader;
class ShaderPropertyStore;
class Texture;
class VertexLayout;

// A GUI vertex: position (z 0), colour bytes R, G, B, A (R lowest), first texture coordinate.
struct GUIVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are 24 bytes");

// The nine-sliced quad: vertex 4r + c at column c and row r, the nine cells' triangles
// (i, i + 4, i + 1), (i + 1, i + 4, i + 5) for i = 4r + c, row by row. 16 vertices, 54 indices.
void FillNineSliceQuad(const float columns[4], const float rows[4], const float us[4], const float vs[4], uint32_t color, GUIVertex* vertices,
                       uint16_t* indices);

// Makes the two built-in GUI materials when missing; a shader the built-in resources lack is
// reported once. Called by every drawing operation.
void EnsureGUIMaterials();
Material* GetGUITextureMaterial();
Shader* GetGUITextureShader();
// The position, colour and first-texture-coordinate layout GUI quads are drawn with; null
// before the device exists.
VertexLayout* GetGUIVertexLayout();

void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
const Matrix4x4f& GetGUIMatrix();
Vector2f AlignPointToDevice(const Vector2f& point);
Rectf AlignRectToDevice(const Rectf& rect);

// The rounding of GUI pixel edges: floor(v + 0.5).
float RoundGUIPixel(float value);

// color: R in the low byte, A in the high byte. material null: the GUI texture material.
// pass -1 draws every pass.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
                    int32_t topBorder, int32_t bottomBorder, float borderScale, uint32_t color, const Vector4f& borderWidths,
                    const Vector4f& cornerRadiuses, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
                    int32_t topBorder, int32_t bottomBorder, float borderScale, uint32_t color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                    int32_t bottomBorder, float borderScale, uint32_t color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
                    int32_t topBorder, int32_t bottomBorder, uint32_t color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, uint32_t color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                    int32_t bottomBorder, uint32_t color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, uint32_t color, Material* material, int32_t pass);

// "_MainTex" and its scale for a texture the device may pad (the power-of-two test on the
// given width and height).
void SetGUIMainTexture(ShaderPropertyStore& store, Texture* texture, int32_t testWidth, int32_t testHeight);
void SetGUIRoundedRectProperties(ShaderPropertyStore& store, const Rectf& rect, const Vector4f& borderWidths, const Vector4f& cornerRadiuses);

// The class initialisation and clean-up of the unit (registered with GUITexture's class).
void InitializeGUITextureDrawing();
void CleanupGUITextureDrawing();

} // namespace morix
