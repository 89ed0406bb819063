using System.Collections.Generic;
using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine
{
    // Puts a TerrainData into the scene and holds how it is drawn: distances for trees and
    // details, the heightmap's pixel error and LOD, lightmaps, materials and neighbours.
    public sealed class Terrain : Behaviour
    {
        public enum MaterialType
        {
            BuiltInStandard = 0,
            BuiltInLegacyDiffuse = 1,
            BuiltInLegacySpecular = 2,
            Custom = 3,
        }

        public extern TerrainData terrainData { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float treeDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float treeBillboardDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float treeCrossFadeLength { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int treeMaximumFullLODCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float detailObjectDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Clamped to 0..1.
        public extern float detailObjectDensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float heightmapPixelError { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int heightmapMaximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float basemapDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // -1 for none; 0..65534 otherwise.
        public extern int lightmapIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int realtimeLightmapIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector4 lightmapScaleOffset
        {
            get { Vector4 value; get_lightmapScaleOffset_Injected(out value); return value; }
            set { set_lightmapScaleOffset_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_lightmapScaleOffset_Injected(out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_lightmapScaleOffset_Injected(ref Vector4 value);

        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 value; get_realtimeLightmapScaleOffset_Injected(out value); return value; }
            set { set_realtimeLightmapScaleOffset_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_realtimeLightmapScaleOffset_Injected(out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_realtimeLightmapScaleOffset_Injected(ref Vector4 value);

        public extern bool freeUnusedRenderingResources { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool castShadows { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ReflectionProbeUsage reflectionProbeUsage { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The probes that light the terrain's bounds and their weights.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result);

        public extern MaterialType materialType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Material materialTemplate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Kept as 8 bits a channel.
        public Color legacySpecular
        {
            get { Color value; get_legacySpecular_Injected(out value); return value; }
            set { set_legacySpecular_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_legacySpecular_Injected(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_legacySpecular_Injected(ref Color value);

        public extern float legacyShininess { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool drawHeightmap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool drawTreesAndFoliage { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // (1, 1, 1) without data.
        public Vector3 patchBoundsMultiplier
        {
            get { Vector3 value; get_patchBoundsMultiplier_Injected(out value); return value; }
            set { set_patchBoundsMultiplier_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_patchBoundsMultiplier_Injected(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_patchBoundsMultiplier_Injected(ref Vector3 value);

        // The surface's height under a world position, from the terrain's own height.
        public float SampleHeight(Vector3 worldPosition) { return SampleHeight_Injected(ref worldPosition); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float SampleHeight_Injected(ref Vector3 worldPosition);

        // Recomputes the heightmap's LOD errors left by TerrainData.SetHeightsDelayLOD.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ApplyDelayedHeightmapModification();

        public void AddTreeInstance(TreeInstance instance) { AddTreeInstance_Injected(ref instance); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void AddTreeInstance_Injected(ref TreeInstance instance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetNeighbors(Terrain left, Terrain top, Terrain right, Terrain bottom);

        // Greater than 0; smaller values become 0.001.
        public extern float treeLODBiasMultiplier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool collectDetailPatches { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Bit 0 heightmap, bit 1 trees, bit 2 details.
        public extern int editorRenderFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector3 GetPosition() { Vector3 value; GetPosition_Injected(out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetPosition_Injected(out Vector3 value);

        // Drops every camera's renderers; they are made again when next drawn.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Flush();

        // The trees of a prototype (-1: any) within the radius of a normalised position.
        public void RemoveTrees(Vector2 position, float radius, int prototypeIndex) { RemoveTrees_Injected(ref position, radius, prototypeIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void RemoveTrees_Injected(ref Vector2 position, float radius, int prototypeIndex);

        // The terrain takes a copy of the block's values; null removes them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetSplatMaterialPropertyBlock(MaterialPropertyBlock properties);

        public void GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest) { Internal_GetSplatMaterialPropertyBlock(dest); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest);

        // The first enabled terrain, or null.
        public static extern Terrain activeTerrain { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The enabled terrains in the order they were enabled.
        public static extern Terrain[] activeTerrains { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A game object named "Terrain" with a Terrain of the data and its collider.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject CreateTerrainGameObject(TerrainData assignTerrain);
    }

    public static class TerrainExtensions
    {
        // Asks realtime global illumination to take in the terrain's changed textures within the
        // UV rectangle.
        public static void UpdateGIMaterials(this Terrain terrain, int x, int y, int width, int height)
        {
            if (terrain.terrainData == null)
                throw new System.ArgumentException("Invalid terrainData.");
            float w = terrain.terrainData.alphamapWidth, h = terrain.terrainData.alphamapHeight;
            Rect uv = new Rect(x / w, y / h, width / w, height / h);
            UpdateGIMaterialsForTerrain_Injected(terrain.GetInstanceID(), ref uv);
        }

        public static void UpdateGIMaterials(this Terrain terrain) { terrain.UpdateGIMaterials(0, 0, terrain.terrainData.alphamapWidth, terrain.terrainData.alphamapHeight); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void UpdateGIMaterialsForTerrain_Injected(int terrainInstanceID, ref Rect uvBounds);
    }
}
