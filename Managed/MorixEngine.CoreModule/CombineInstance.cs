using System.Runtime.InteropServices;

namespace MorixEngine
{
    // One source of Mesh.CombineMeshes: a mesh's sub-mesh placed by a matrix, with the
    // lightmap scale-offsets applied to its second and third texture coordinates when the
    // combine is told the sources carry lightmap data. Laid out as the engine reads it.
    [StructLayout(LayoutKind.Sequential)]
    public struct CombineInstance
    {
        int m_MeshInstanceID;
        int m_SubMeshIndex;
        Matrix4x4 m_Transform;
        Vector4 m_LightmapScaleOffset;
        Vector4 m_RealtimeLightmapScaleOffset;

        public Mesh mesh
        {
            get { return Mesh.FromInstanceID(m_MeshInstanceID) as Mesh; }
            set { m_MeshInstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public Vector4 lightmapScaleOffset { get { return m_LightmapScaleOffset; } set { m_LightmapScaleOffset = value; } }
        public Vector4 realtimeLightmapScaleOffset { get { return m_RealtimeLightmapScaleOffset; } set { m_RealtimeLightmapScaleOffset = value; } }
    }
}
