using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // Static batching in two steps: every mesh's vertices placed by its matrix into one new mesh,
    // then one sub-mesh per source sub-mesh, its indices raised by where that mesh's vertices
    // start. The batch ends up on the device only (not readable).
    public static class StaticBatchingHelper
    {
        // The source of the vertex step, as the engine reads it (108 bytes).
        [StructLayout(LayoutKind.Sequential)]
        public struct MeshInstance
        {
            public int meshInstanceID;
            public int rendererInstanceID;
            public int additionalVertexStreamsMeshInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapScaleOffset;
            public Vector4 realtimeLightmapScaleOffset;
        }

        // The source of the index step (80 bytes).
        [StructLayout(LayoutKind.Sequential)]
        public struct SubMeshInstance
        {
            public int meshInstanceID;
            public int vertexOffset;
            public int gameObjectInstanceID;
            public int subMeshIndex;
            public Matrix4x4 transform;
        }

        // One batch of the meshes, placed by their matrices (one per mesh), named name.
        public static Mesh Combine(Mesh[] meshes, Matrix4x4[] transforms, string name)
        {
            if (meshes == null || transforms == null || transforms.Length < meshes.Length)
                throw new System.ArgumentException("Every mesh needs its transform");
            MeshInstance[] vertexSources = new MeshInstance[meshes.Length];
            int subMeshTotal = 0;
            for (int i = 0; i < meshes.Length; ++i)
            {
                vertexSources[i].meshInstanceID = meshes[i] != null ? meshes[i].GetInstanceID() : 0;
                vertexSources[i].transform = transforms[i];
                vertexSources[i].lightmapScaleOffset = new Vector4(1, 1, 0, 0);
                vertexSources[i].realtimeLightmapScaleOffset = new Vector4(1, 1, 0, 0);
                subMeshTotal += meshes[i] != null ? meshes[i].subMeshCount : 0;
            }
            Mesh batch = InternalCombineVertices(vertexSources, name);
            if (batch == null)
                return null;
            SubMeshInstance[] indexSources = new SubMeshInstance[subMeshTotal];
            int next = 0;
            int offset = 0;
            for (int i = 0; i < meshes.Length; ++i)
            {
                if (meshes[i] == null)
                    continue;
                for (int s = 0; s < meshes[i].subMeshCount; ++s, ++next)
                {
                    indexSources[next].meshInstanceID = vertexSources[i].meshInstanceID;
                    indexSources[next].vertexOffset = offset;
                    indexSources[next].subMeshIndex = s;
                    indexSources[next].transform = transforms[i];
                }
                offset += meshes[i].vertexCount;
            }
            InternalCombineIndices(indexSources, batch);
            return batch;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Mesh InternalCombineVertices(MeshInstance[] meshes, string meshName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalCombineIndices(SubMeshInstance[] submeshes, Mesh combinedMesh);
    }
}
