#pragma once
// Albedo and emission for the solver. A system's albedo and emissive buffers hold one colour
// per cluster, the mean of the cluster's rectangle of the albedo (RGBA8) or emissive (RGBA
// half-float) texture; the dynamic material workspace keeps those means and the materials whose
// emissive colour is set directly, which replaces the emission of every cluster of that
// material. All objects are built in memory the caller allocates at the size the Calc
// functions give; the functions check the magic of what they are handed and refuse a mismatch.

#include "PlatformLayers/Enlighten/EnlightenRecords.h"

namespace Enlighten
{
struct DynamicMaterialWorkspace;
struct AlbedoBuffer;
struct EmissiveBuffer;
struct InputLightingBuffer;

struct TextureParams
{
    const void* m_Data;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RowBytes;
};

struct LinearColour
{
    float r, g, b, a;
};

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* memory);
size_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);

// precision: 1 (the only value the kit takes) asks for the full-precision means.
bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                       const TextureParams& texture, int precision, AlbedoBuffer* albedo);
bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const TextureParams& texture, int precision, EmissiveBuffer* emissive);
bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                        AlbedoBuffer* albedo);
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                          EmissiveBuffer* emissive);

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
// The material is named by the first GUID (the renderer's instance hash); the other two are
// Geo::GeoGuid::Invalid. False when no cluster has that material.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const Geo::GeoGuid& material, const Geo::GeoGuid& second, const Geo::GeoGuid& third,
                                         void* scratch);
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                               const Geo::GeoGuid& material, const Geo::GeoGuid& second, const Geo::GeoGuid& third,
                               const LinearColour& colour, void* scratch);

// Read access for the solver (null or 0 for an object that is not what it claims).
int32_t GetBufferClusterCount(const AlbedoBuffer* albedo);
const float* GetAlbedoColours(const AlbedoBuffer* albedo);
int32_t GetBufferClusterCount(const EmissiveBuffer* emissive);
const float* GetEmissiveColours(const EmissiveBuffer* emissive);

// The system's input lighting (direct + environment + emission irradiance per input point),
// as the worker's buffer copy delivers it.
InputLightingBuffer* CreateInputLightingBuffer(int32_t pointCount, const float* rgb, const char* what);
void ReleaseInputLightingBuffer(InputLightingBuffer* buffer, const char* what);

struct DebugPoint
{
    float m_Position[3];
    float m_Normal[3];
};

struct LitDebugPoint
{
    DebugPoint m_Point;
    float m_Colour[3];
};

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, DebugPoint* point, int32_t index);
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, LitDebugPoint* point, int32_t index,
                                    const InputLightingBuffer* lighting);
} // namespace Enlighten
