using System;
using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine.Rendering
{
    // How a renderer takes part in shadows.
    public enum ShadowCastingMode
    {
        Off = 0,
        On = 1,
        TwoSided = 2,
        ShadowsOnly = 3,
    }

    // The graphics tiers of the graphics settings, lowest first.
    public enum GraphicsTier
    {
        Tier1 = 0,
        Tier2 = 1,
        Tier3 = 2,
    }
}

namespace MorixEngine
{
    // Draws for scripts: instanced draws queued for the cameras of this frame; the blits, which
    // copy a texture through a shader now, are in GraphicsBlit.cs.
    public sealed partial class Graphics
    {
        // The tier whose graphics settings the engine uses, which the device chose at its start.
        public static extern GraphicsTier activeTier
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Draws the mesh once per matrix with GPU instancing, through the material's instanced
        // variant, in every camera of this frame (or only the given one).
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, matrices, matrices != null ? matrices.Length : 0, null, ShadowCastingMode.On, true, 0,
                              null);
        }

        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, null, ShadowCastingMode.On, true, 0, null);
        }

        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
                                             MaterialPropertyBlock properties)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, properties, ShadowCastingMode.On, true, 0, null);
        }

        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
                                             MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, int layer,
                                             Camera camera)
        {
            if (matrices == null)
                throw new ArgumentNullException("matrices");
            int limit = Math.Min(Internal_GetMaxDrawMeshInstanceCount(), matrices.Length);
            if (count < 0 || count > limit)
                throw new ArgumentOutOfRangeException("count", String.Format("Count must be in the range of 0 to {0}.", limit));
            if (count == 0)
                return;
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, properties, castShadows, receiveShadows, layer, camera);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMaxDrawMeshInstanceCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
                                                      MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows,
                                                      int layer, Camera camera);
    }
}
