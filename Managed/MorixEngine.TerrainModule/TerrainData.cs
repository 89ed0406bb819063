using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The terrain asset: its heightmap, detail layers (grass and small objects) and trees; the
    // texture layers are in TerrainDataSplats.cs. Blocks of heights and densities are
    // [row, column] arrays whose element [r, c] is sample (xBase + c, yBase + r).
    public sealed partial class TerrainData : Object
    {
        // Indices into the engine's table of bounds (GetBoundaryValue).
        const int kMaximumDetailResolution = 0, kMinimumDetailResolutionPerPatch = 1;

        public TerrainData()
        {
            Internal_Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(TerrainData data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetBoundaryValue(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool HasUser(GameObject user);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void AddUser(GameObject user);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void RemoveUser(GameObject user);

        // ---- Heightmap.

        public extern int heightmapWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int heightmapHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Samples per side: a power of two plus one, from 33 to 4097; setting it clears the heights.
        public int heightmapResolution
        {
            get { return internalHeightmapResolution; }
            set { internalHeightmapResolution = value; }
        }

        extern int internalHeightmapResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector3 heightmapScale { get { Vector3 value; get_heightmapScale_Injected(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_heightmapScale_Injected(out Vector3 value);

        public Vector3 size
        {
            get { Vector3 value; get_size_Injected(out value); return value; }
            set { set_size_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_size_Injected(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_size_Injected(ref Vector3 value);

        public Bounds bounds { get { Bounds value; get_bounds_Injected(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_bounds_Injected(out Bounds value);

        public extern float thickness { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The world height of sample (x, y), indices clamped to the grid.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetHeight(int x, int y);
        // The world height at normalised (x, y).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetInterpolatedHeight(float x, float y);
        // Degrees between the surface normal at normalised (x, y) and up.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetSteepness(float x, float y);

        public Vector3 GetInterpolatedNormal(float x, float y)
        {
            Vector3 value;
            GetInterpolatedNormal_Injected(x, y, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetInterpolatedNormal_Injected(float x, float y, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetAdjustedSize(int size);

        // Heights 0..1, [row, column].
        public float[,] GetHeights(int xBase, int yBase, int width, int height)
        {
            if (xBase < 0 || yBase < 0 || width < 0 || height < 0 || xBase + width > heightmapWidth || yBase + height > heightmapHeight)
                throw new ArgumentException("Trying to access out-of-bounds terrain height information.");
            return Internal_GetHeights(xBase, yBase, width, height);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float[,] Internal_GetHeights(int xBase, int yBase, int width, int height);

        // Heights 0..1, [row, column]; the trees follow the new surface.
        public void SetHeights(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new ArgumentNullException("heights");
            Internal_SetHeights(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetHeights(int xBase, int yBase, int width, int height, float[,] heights);

        // As SetHeights, with the level-of-detail errors and the trees left for later.
        public void SetHeightsDelayLOD(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new ArgumentNullException("heights");
            Internal_SetHeightsDelayLOD(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetHeightsDelayLOD(int xBase, int yBase, int width, int height, float[,] heights);

        // ---- Details.

        public extern float wavingGrassStrength { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wavingGrassAmount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wavingGrassSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Color wavingGrassTint
        {
            get { Color value; get_wavingGrassTint_Injected(out value); return value; }
            set { set_wavingGrassTint_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_wavingGrassTint_Injected(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_wavingGrassTint_Injected(ref Color value);

        public extern int detailWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailResolutionPerPatch { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Cells per side and per patch side; every density is discarded, even for the same values.
        public void SetDetailResolution(int detailResolution, int resolutionPerPatch)
        {
            detailResolution = Math.Min(Math.Max(detailResolution, 0), GetBoundaryValue(kMaximumDetailResolution));
            resolutionPerPatch = Math.Max(resolutionPerPatch, GetBoundaryValue(kMinimumDetailResolutionPerPatch));
            Internal_SetDetailResolution(detailResolution / resolutionPerPatch, resolutionPerPatch);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetDetailResolution(int patchCount, int resolutionPerPatch);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void ResetDirtyDetails();

        // Re-reads every detail and tree prototype from its prefab or texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RefreshPrototypes();

        // Copies both ways; null sets none.
        public extern DetailPrototype[] detailPrototypes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The detail layers present in the patches the rectangle touches, ascending.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[] GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight);

        // The densities of one layer, [row, column].
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[,] GetDetailLayer(int xBase, int yBase, int width, int height, int layer);

        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            if (details == null)
                throw new ArgumentNullException("details");
            Internal_SetDetailLayer(xBase, yBase, details.GetLength(1), details.GetLength(0), layer, details);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetDetailLayer(int xBase, int yBase, int totalWidth, int totalHeight, int layer, int[,] details);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void RemoveDetailPrototype(int index);

        // ---- Trees.

        public TreeInstance[] treeInstances
        {
            get { return Internal_GetTreeInstances(); }
            set { Internal_SetTreeInstances(value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern TreeInstance[] Internal_GetTreeInstances();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetTreeInstances(TreeInstance[] instances);

        public TreeInstance GetTreeInstance(int index)
        {
            TreeInstance value;
            Internal_GetTreeInstance_Injected(index, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetTreeInstance_Injected(int index, out TreeInstance value);

        // Changes a tree's colours, scales and rotation; its prototype and position stay.
        public void SetTreeInstance(int index, TreeInstance instance) { SetTreeInstance_Injected(index, ref instance); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTreeInstance_Injected(int index, ref TreeInstance instance);

        public extern int treeInstanceCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Copies both ways; null sets none.
        public extern TreePrototype[] treePrototypes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void RemoveTreePrototype(int index);

        // Every tree back on the surface (after heights were set with SetHeightsDelayLOD, say).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateTreePositions();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool NeedUpgradeScaledTreePrototypes();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void UpgradeScaledTreePrototype();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void AddTree(ref TreeInstance instance);

        // The trees of the prototype (-1: any) within the radius of the normalised point; how
        // many went.
        internal int RemoveTrees(Vector2 position, float radius, int prototypeIndex) { return RemoveTrees_Injected(ref position, radius, prototypeIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int RemoveTrees_Injected(ref Vector2 position, float radius, int prototypeIndex);
    }
}
