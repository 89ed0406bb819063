using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

[assembly: InternalsVisibleTo("Morix.TerrainTestScripts")]

namespace MorixEngine
{
    // One texture layer of a terrain: the tiling colour texture with its normal map and surface
    // values. The engine reads and fills the fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class SplatPrototype
    {
        internal Texture2D m_Texture;
        internal Texture2D m_NormalMap;
        internal Vector2 m_TileSize = new Vector2(15.0f, 15.0f);
        internal Vector2 m_TileOffset = new Vector2(0.0f, 0.0f);
        internal Vector4 m_SpecularMetallic = new Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        internal float m_Smoothness = 0.0f;

        public Texture2D texture { get { return m_Texture; } set { m_Texture = value; } }
        public Texture2D normalMap { get { return m_NormalMap; } set { m_NormalMap = value; } }
        public Vector2 tileSize { get { return m_TileSize; } set { m_TileSize = value; } }
        public Vector2 tileOffset { get { return m_TileOffset; } set { m_TileOffset = value; } }
        public Color specular
        {
            get { return new Color(m_SpecularMetallic.x, m_SpecularMetallic.y, m_SpecularMetallic.z); }
            set { m_SpecularMetallic.x = value.r; m_SpecularMetallic.y = value.g; m_SpecularMetallic.z = value.b; }
        }
        public float metallic { get { return m_SpecularMetallic.w; } set { m_SpecularMetallic.w = value; } }
        public float smoothness { get { return m_Smoothness; } set { m_Smoothness = value; } }
    }

    // The terrain asset's texture layers and their weight maps (alphamaps): one weight a layer at
    // every alphamap texel, four layers to an alphamap texture.
    public sealed partial class TerrainData : Object
    {
        const int kMinimumAlphamapResolution = 16;
        const int kMaximumAlphamapResolution = 4096;
        const int kMinimumBaseMapResolution = 16;
        const int kMaximumBaseMapResolution = 2048;

        public extern int alphamapLayers { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Weights [row, column, layer] of the block whose first texel is (x, y).
        public float[,,] GetAlphamaps(int x, int y, int width, int height)
        {
            if (x < 0 || y < 0 || width < 0 || height < 0)
                throw new ArgumentException("Invalid argument for GetAlphaMaps");
            return Internal_GetAlphamaps(x, y, width, height);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float[,,] Internal_GetAlphamaps(int x, int y, int width, int height);

        // The block [row, column, layer] written from texel (x, y); the layer count must match.
        public void SetAlphamaps(int x, int y, float[,,] map)
        {
            if (map == null)
                throw new ArgumentNullException("map");
            if (map.GetLength(2) != alphamapLayers)
                throw new ArgumentException(String.Format("Float array size wrong (layers should be {0})", alphamapLayers));
            Internal_SetAlphamaps(x, y, map.GetLength(1), map.GetLength(0), map);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetAlphamaps(int x, int y, int width, int height, float[,,] map);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float GetAlphamapResolutionInternal();

        // Setting it re-makes every alphamap at the new size: all painted weights go back to layer 0.
        public int alphamapResolution
        {
            get { return Internal_alphamapResolution; }
            set { Internal_alphamapResolution = Math.Min(Math.Max(value, kMinimumAlphamapResolution), kMaximumAlphamapResolution); }
        }

        extern int Internal_alphamapResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public int alphamapWidth { get { return alphamapResolution; } }
        public int alphamapHeight { get { return alphamapResolution; } }

        public int baseMapResolution
        {
            get { return Internal_baseMapResolution; }
            set { Internal_baseMapResolution = Math.Min(Math.Max(value, kMinimumBaseMapResolution), kMaximumBaseMapResolution); }
        }

        extern int Internal_baseMapResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Rebuilds the pre-blended base maps now when the layers or weights changed since.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBasemapIfDirty();

        // Marks the base maps for a rebuild (after editing a layer texture's pixels, say).
        public void SetBaseMapDirty() { SetBasemapDirty(true); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetBasemapDirty(bool dirty);

        // Alphamap texture i; null for an index outside the list.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Texture2D GetAlphamapTexture(int index);

        internal extern int alphamapTextureCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Texture2D[] alphamapTextures
        {
            get
            {
                Texture2D[] textures = new Texture2D[alphamapTextureCount];
                for (int i = 0; i < textures.Length; ++i)
                    textures[i] = GetAlphamapTexture(i);
                return textures;
            }
        }

        // Copies both ways; null sets no layers.
        public extern SplatPrototype[] splatPrototypes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
