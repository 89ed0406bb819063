#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"

namespace morix
{
void ImmediateModeGeometry::Begin(GfxPrimitiveType type)
{
    m_Type = type;
    m_Vertices.clear();
    m_Open = true;
}

void ImmediateModeGeometry::End()
{
    m_Vertices.clear();
    m_Open = false;
}

void ImmediateModeGeometry::AddVertex(float x, float y, float z)
{
    m_Current.position = Vector3f(x, y, z);
    if (m_Open)
        m_Vertices.push_back(m_Current);
}

void ImmediateModeGeometry::SetTexCoord(int unit, float x, float y, float z)
{
    if (unit >= 0 && unit < kTexCoordUnits)
        m_Current.texCoords[unit] = Vector3f(x, y, z);
}

void ImmediateModeGeometry::SetAllTexCoords(float x, float y, float z)
{
    for (Vector3f& coordinate : m_Current.texCoords)
        coordinate = Vector3f(x, y, z);
}
} // namespace morix
