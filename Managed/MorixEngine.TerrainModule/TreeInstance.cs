using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A tree kind: the prefab its trees copy and how strongly mesh trees bend in the wind.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TreePrototype
    {
        internal GameObject m_Prefab;
        internal float m_BendFactor = 1.0f;

        public GameObject prefab { get { return m_Prefab; } set { m_Prefab = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
    }

    // One tree on a terrain, the engine's own 40-byte record: the position normalised to the
    // terrain, width and height scales, rotation about up in radians, tint and baked light
    // colour, and the prototype index.
    [StructLayout(LayoutKind.Sequential)]
    public struct TreeInstance
    {
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        public float rotation;
        public Color32 color;
        public Color32 lightmapColor;
        public int prototypeIndex;
        internal float temporaryDistance;
    }
}
