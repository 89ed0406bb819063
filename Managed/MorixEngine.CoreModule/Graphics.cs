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

    // The fixed arguments of a one-frame mesh draw, laid out as the engine reads them.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
        public bool useLightProbes;
    }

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

        // Draws the mesh for this frame with the material, in every camera (or only the given
        // one), as a renderer of its own that the cameras cull.
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer)
        {
            DrawMesh(mesh, matrix, material, layer, null, 0, null, ShadowCastingMode.On, true);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera)
        {
            DrawMesh(mesh, matrix, material, layer, camera, 0, null, ShadowCastingMode.On, true);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex)
        {
            DrawMesh(mesh, matrix, material, layer, camera, submeshIndex, null, ShadowCastingMode.On, true);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex,
                                    MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows)
        {
            Internal_DrawMeshMatrixArguments arguments = new Internal_DrawMeshMatrixArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            arguments.castShadows = (int)castShadows;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = 0;
            arguments.useLightProbes = true;
            Internal_DrawMeshMatrix(ref arguments, material, mesh, camera, properties);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawMeshMatrix(ref Internal_DrawMeshMatrixArguments arguments, Material material, Mesh mesh, Camera camera,
                                                   MaterialPropertyBlock properties);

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

        // Draws the mesh with GPU instancing, as many instances as the arguments buffer holds at
        // the offset (index count, instance count, first index, base vertex, first instance),
        // culled by the bounds given, in every camera of this frame (or only the given one).
        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds, ComputeBuffer bufferWithArgs)
        {
            DrawMeshInstancedIndirect(mesh, submeshIndex, material, bounds, bufferWithArgs, 0, null, ShadowCastingMode.On, true, 0, null);
        }

        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds, ComputeBuffer bufferWithArgs,
                                                     int argsOffset)
        {
            DrawMeshInstancedIndirect(mesh, submeshIndex, material, bounds, bufferWithArgs, argsOffset, null, ShadowCastingMode.On, true, 0,
                                      null);
        }

        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds, ComputeBuffer bufferWithArgs,
                                                     int argsOffset, MaterialPropertyBlock properties)
        {
            DrawMeshInstancedIndirect(mesh, submeshIndex, material, bounds, bufferWithArgs, argsOffset, properties, ShadowCastingMode.On, true,
                                      0, null);
        }

        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds, ComputeBuffer bufferWithArgs,
                                                     int argsOffset, MaterialPropertyBlock properties, ShadowCastingMode castShadows,
                                                     bool receiveShadows, int layer, Camera camera)
        {
            INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, ref bounds, bufferWithArgs, argsOffset, properties,
                                                             castShadows, receiveShadows, layer, camera);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, ref Bounds bounds,
                                                                            ComputeBuffer bufferWithArgs, int argsOffset,
                                                                            MaterialPropertyBlock properties, ShadowCastingMode castShadows,
                                                                            bool receiveShadows, int layer, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMaxDrawMeshInstanceCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
                                                      MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows,
                                                      int layer, Camera camera);
    }
}
