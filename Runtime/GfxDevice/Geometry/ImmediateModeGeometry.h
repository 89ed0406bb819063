#pragma once
// The device's immediate-mode builder: vertices given one by one (position last, after its
// normal, colour and texture coordinates) between a begin and an end. This form collects the
// vertices of the open primitive; drawing them is the device's immediate-mode pass.
//
// Threads: the thread that drives its device.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace morix
{
class ImmediateModeGeometry
{
public:
    static constexpr int kTexCoordUnits = 8;

    struct Vertex
    {
        Vector3f position;
        Vector3f normal;
        Vector4f color{1.0f, 1.0f, 1.0f, 1.0f};
        Vector3f texCoords[kTexCoordUnits];
    };

    explicit ImmediateModeGeometry(MemoryLabel label) : m_Vertices(label) {}

    void Begin(GfxPrimitiveType type);
    void End();
    void AddVertex(float x, float y, float z);
    void SetNormal(float x, float y, float z) { m_Current.normal = Vector3f(x, y, z); }
    void SetColor(float r, float g, float b, float a) { m_Current.color = Vector4f(r, g, b, a); }
    void SetTexCoord(int unit, float x, float y, float z);
    void SetAllTexCoords(float x, float y, float z);
    // Back to the default attributes (white, zero normal and coordinates).
    void ResetCurrentVertex() { m_Current = Vertex(); }

    bool IsOpen() const { return m_Open; }
    GfxPrimitiveType GetPrimitiveType() const { return m_Type; }
    const dynamic_array<Vertex>& GetVertices() const { return m_Vertices; }
    const Vertex& GetCurrentVertex() const { return m_Current; }

private:
    dynamic_array<Vertex> m_Vertices;
    Vertex m_Current;
    GfxPrimitiveType m_Type = kPrimitiveTriangles;
    bool m_Open = false;
};
} // namespace morix
