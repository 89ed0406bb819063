using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum IndexFormat
    {
        UInt16 = 0,
        UInt32 = 1,
    }

    public enum MeshTopology
    {
        Triangles = 0,
        Quads = 2,
        Lines = 3,
        LineStrip = 4,
        Points = 5,
    }

    // The geometry asset. Scripts make meshes, fill their channels, indices and sub-meshes, read
    // them back converted to floats, combine meshes and build blend shapes. A mesh that is not
    // readable (imported without Read/Write, or after UploadMeshData(true)) logs an error for
    // channel reads and writes instead of touching them.
    public sealed class Mesh : Object
    {
        // Channel numbers as the engine counts them.
        const int kVertex = 0, kNormal = 1, kColor = 2, kTexCoord0 = 3, kTangent = 7;

        public Mesh()
        {
            Internal_Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Mesh mono);

        // The object with that instance ID (loaded when needed), whatever its class; null for 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object FromInstanceID(int id);

        public extern IndexFormat indexFormat { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // ---- Indices and sub-meshes.

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern uint GetIndexStartImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern uint GetIndexCountImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern uint GetBaseVertexImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern MeshTopology GetTopologyImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int[] GetTrianglesImpl(int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int[] GetIndicesImpl(int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetTrianglesNonAllocImpl(int[] values, int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetIndicesNonAllocImpl(int[] values, int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool SetIndicesImpl(int submesh, MeshTopology topology, Array indices, int arraySize, bool calculateBounds, int baseVertex);

        void CheckSubMesh(int submesh)
        {
            if (submesh < 0 || submesh >= subMeshCount)
                throw new IndexOutOfRangeException("Specified sub mesh is out of range. Must be greater or equal to 0 and less than subMeshCount.");
        }

        public uint GetIndexStart(int submesh) { CheckSubMesh(submesh); return GetIndexStartImpl(submesh); }
        public uint GetIndexCount(int submesh) { CheckSubMesh(submesh); return GetIndexCountImpl(submesh); }
        public uint GetBaseVertex(int submesh) { CheckSubMesh(submesh); return GetBaseVertexImpl(submesh); }
        public MeshTopology GetTopology(int submesh) { CheckSubMesh(submesh); return GetTopologyImpl(submesh); }

        // Every sub-mesh's triangles in order, base vertices applied; setting makes one sub-mesh.
        public int[] triangles
        {
            get { return canAccess ? GetTrianglesImpl(-1, true) : new int[0]; }
            set { SetTriangles(value, -1, true, 0); }
        }

        public int[] GetTriangles(int submesh) { return GetTriangles(submesh, true); }
        public int[] GetTriangles(int submesh, bool applyBaseVertex)
        {
            CheckSubMesh(submesh);
            return GetTrianglesImpl(submesh, applyBaseVertex);
        }
        // Into the given array, which must hold the sub-mesh's triangle indices.
        public void GetTriangles(int[] triangles, int submesh, bool applyBaseVertex = true)
        {
            CheckSubMesh(submesh);
            GetTrianglesNonAllocImpl(triangles, submesh, applyBaseVertex);
        }
        public int[] GetIndices(int submesh, bool applyBaseVertex = true)
        {
            CheckSubMesh(submesh);
            return GetIndicesImpl(submesh, applyBaseVertex);
        }
        public void GetIndices(int[] indices, int submesh, bool applyBaseVertex = true)
        {
            CheckSubMesh(submesh);
            GetIndicesNonAllocImpl(indices, submesh, applyBaseVertex);
        }

        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds = true, int baseVertex = 0)
        {
            SetIndices(triangles, MeshTopology.Triangles, submesh, calculateBounds, baseVertex);
        }
        // submesh -1 replaces every sub-mesh by one holding the indices.
        public void SetIndices(int[] indices, MeshTopology topology, int submesh, bool calculateBounds = true, int baseVertex = 0)
        {
            if (submesh < -1 || submesh >= subMeshCount)
                throw new IndexOutOfRangeException("Specified sub mesh is out of range. Must be greater or equal to 0 and less than subMeshCount.");
            SetIndicesImpl(submesh, topology, indices, indices != null ? indices.Length : 0, calculateBounds, baseVertex);
        }
        // 16-bit indices (for meshes whose index format is UInt16).
        public void SetIndices(ushort[] indices, MeshTopology topology, int submesh, bool calculateBounds = true, int baseVertex = 0)
        {
            if (submesh < -1 || submesh >= subMeshCount)
                throw new IndexOutOfRangeException("Specified sub mesh is out of range. Must be greater or equal to 0 and less than subMeshCount.");
            SetIndicesImpl(submesh, topology, indices, indices != null ? indices.Length : 0, calculateBounds, baseVertex);
        }

        public extern int subMeshCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // ---- Channels.

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorCantAccessChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool HasChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetArrayForChannelImpl(int channel, int format, int dim, Array values, int arraySize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetAllocArrayFromChannelImpl(int channel, int format, int dim);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetArrayFromChannelImpl(int channel, int format, int dim, Array values);

        // format: 0 floats, 1 four-byte colours.
        T[] GetChannel<T>(int channel, int format, int dim)
        {
            if (!canAccess)
            {
                PrintErrorCantAccessChannel(channel);
                return new T[0];
            }
            if (!HasChannel(channel))
                return new T[0];
            return (T[])GetAllocArrayFromChannelImpl(channel, format, dim);
        }

        void SetChannel(int channel, int format, int dim, Array values, int count)
        {
            if (!canAccess)
            {
                PrintErrorCantAccessChannel(channel);
                return;
            }
            SetArrayForChannelImpl(channel, format, dim, values, count);
        }

        void GetChannelInto(int channel, int format, int dim, Array values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (!canAccess)
            {
                PrintErrorCantAccessChannel(channel);
                return;
            }
            if (values.Length < vertexCount)
                throw new ArgumentException("The array needs to hold the mesh's vertex count of elements");
            if (HasChannel(channel))
                GetArrayFromChannelImpl(channel, format, dim, values);
        }

        public Vector3[] vertices { get { return GetChannel<Vector3>(kVertex, 0, 3); } set { SetChannel(kVertex, 0, 3, value, Length(value)); } }
        public Vector3[] normals { get { return GetChannel<Vector3>(kNormal, 0, 3); } set { SetChannel(kNormal, 0, 3, value, Length(value)); } }
        public Vector4[] tangents { get { return GetChannel<Vector4>(kTangent, 0, 4); } set { SetChannel(kTangent, 0, 4, value, Length(value)); } }
        public Color[] colors { get { return GetChannel<Color>(kColor, 0, 4); } set { SetChannel(kColor, 0, 4, value, Length(value)); } }
        public Color32[] colors32 { get { return GetChannel<Color32>(kColor, 1, 4); } set { SetChannel(kColor, 1, 4, value, Length(value)); } }
        public Vector2[] uv { get { return GetChannel<Vector2>(kTexCoord0, 0, 2); } set { SetChannel(kTexCoord0, 0, 2, value, Length(value)); } }
        public Vector2[] uv2 { get { return GetChannel<Vector2>(kTexCoord0 + 1, 0, 2); } set { SetChannel(kTexCoord0 + 1, 0, 2, value, Length(value)); } }
        public Vector2[] uv3 { get { return GetChannel<Vector2>(kTexCoord0 + 2, 0, 2); } set { SetChannel(kTexCoord0 + 2, 0, 2, value, Length(value)); } }
        public Vector2[] uv4 { get { return GetChannel<Vector2>(kTexCoord0 + 3, 0, 2); } set { SetChannel(kTexCoord0 + 3, 0, 2, value, Length(value)); } }

        static int Length(Array values) { return values != null ? values.Length : 0; }

        void CheckUVChannel(int channel)
        {
            if (channel < 0 || channel > 3)
                throw new ArgumentOutOfRangeException("channel", channel, "The uv index is invalid. Must be in the range 0 to 3.");
        }

        public void SetVertices(Vector3[] inVertices) { vertices = inVertices; }
        public void SetNormals(Vector3[] inNormals) { normals = inNormals; }
        public void SetTangents(Vector4[] inTangents) { tangents = inTangents; }
        public void SetColors(Color[] inColors) { colors = inColors; }
        public void SetColors(Color32[] inColors) { colors32 = inColors; }
        public void SetUVs(int channel, Vector2[] uvs) { CheckUVChannel(channel); SetChannel(kTexCoord0 + channel, 0, 2, uvs, Length(uvs)); }
        public void SetUVs(int channel, Vector3[] uvs) { CheckUVChannel(channel); SetChannel(kTexCoord0 + channel, 0, 3, uvs, Length(uvs)); }
        public void SetUVs(int channel, Vector4[] uvs) { CheckUVChannel(channel); SetChannel(kTexCoord0 + channel, 0, 4, uvs, Length(uvs)); }

        public void GetVertices(Vector3[] buffer) { GetChannelInto(kVertex, 0, 3, buffer); }
        public void GetNormals(Vector3[] buffer) { GetChannelInto(kNormal, 0, 3, buffer); }
        public void GetTangents(Vector4[] buffer) { GetChannelInto(kTangent, 0, 4, buffer); }
        public void GetColors(Color[] buffer) { GetChannelInto(kColor, 0, 4, buffer); }
        public void GetColors(Color32[] buffer) { GetChannelInto(kColor, 1, 4, buffer); }
        public void GetUVs(int channel, Vector2[] uvs) { CheckUVChannel(channel); GetChannelInto(kTexCoord0 + channel, 0, 2, uvs); }
        public void GetUVs(int channel, Vector3[] uvs) { CheckUVChannel(channel); GetChannelInto(kTexCoord0 + channel, 0, 3, uvs); }
        public void GetUVs(int channel, Vector4[] uvs) { CheckUVChannel(channel); GetChannelInto(kTexCoord0 + channel, 0, 4, uvs); }

        // ---- Device buffers.

        public extern int vertexBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The device's own handle of a vertex-stream buffer (an OpenGL buffer name).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern IntPtr GetNativeVertexBufferPtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern IntPtr GetNativeIndexBufferPtr();

        // ---- Blend shapes: frames are added to the newest shape only, with increasing weights.

        public extern int blendShapeCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearBlendShapes();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetBlendShapeName(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeIndex(string blendShapeName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeFrameCount(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetBlendShapeFrameWeight(int shapeIndex, int frameIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetBlendShapeFrameVertices(int shapeIndex, int frameIndex, Vector3[] deltaVertices, Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddBlendShapeFrame(string shapeName, float frameWeight, Vector3[] deltaVertices, Vector3[] deltaNormals, Vector3[] deltaTangents);

        // ---- Skin.

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetBoneWeightCount();
        public extern BoneWeight[] boneWeights { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetBoneWeightsNonAllocImpl(BoneWeight[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetBindposeCount();
        public extern Matrix4x4[] bindposes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetBindposesNonAllocImpl(Matrix4x4[] values);

        public void GetBoneWeights(BoneWeight[] buffer)
        {
            if (buffer == null || buffer.Length < GetBoneWeightCount())
                throw new ArgumentException("The array needs to hold the mesh's bone weights");
            GetBoneWeightsNonAllocImpl(buffer);
        }
        public void GetBindposes(Matrix4x4[] buffer)
        {
            if (buffer == null || buffer.Length < GetBindposeCount())
                throw new ArgumentException("The array needs to hold the mesh's bind poses");
            GetBindposesNonAllocImpl(buffer);
        }

        // ---- Whole mesh.

        public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Bounds bounds
        {
            get { Bounds value; get_bounds_Injected(out value); return value; }
            set { set_bounds_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_bounds_Injected(out Bounds ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_bounds_Injected(ref Bounds value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ClearImpl(bool keepVertexLayout);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void RecalculateBoundsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void RecalculateNormalsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void RecalculateTangentsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void MarkDynamicImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void UploadMeshDataImpl(bool markNoLongerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void CombineMeshesImpl(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData);

        public void Clear() { ClearImpl(true); }
        public void Clear(bool keepVertexLayout) { ClearImpl(keepVertexLayout); }
        public void RecalculateBounds() { RecalculateBoundsImpl(); }
        public void RecalculateNormals() { RecalculateNormalsImpl(); }
        public void RecalculateTangents() { RecalculateTangentsImpl(); }
        public void MarkDynamic() { MarkDynamicImpl(); }
        public void UploadMeshData(bool markNoLongerReadable) { UploadMeshDataImpl(markNoLongerReadable); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes = true, bool useMatrices = true, bool hasLightmapData = false)
        {
            CombineMeshesImpl(combine, mergeSubMeshes, useMatrices, hasLightmapData);
        }
    }
}
