using System.Runtime.InteropServices;

namespace MorixEngine
{
    public enum DetailRenderMode
    {
        GrassBillboard = 0,
        VertexLit = 1,
        Grass = 2,
    }

    // One detail layer's look: a prefab mesh or a grass texture, its size range, colours and
    // bending. The engine reads and fills the fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailPrototype
    {
        internal GameObject m_Prototype;
        internal Texture2D m_PrototypeTexture;
        internal Color m_HealthyColor = new Color(67 / 255.0f, 249 / 255.0f, 42 / 255.0f, 1.0f);
        internal Color m_DryColor = new Color(205 / 255.0f, 188 / 255.0f, 26 / 255.0f, 1.0f);
        internal float m_MinWidth = 1.0f;
        internal float m_MaxWidth = 2.0f;
        internal float m_MinHeight = 1.0f;
        internal float m_MaxHeight = 2.0f;
        internal float m_NoiseSpread = 10.0f;
        internal float m_BendFactor = 1.0f;
        internal int m_RenderMode = (int)DetailRenderMode.Grass;
        internal int m_UsePrototypeMesh = 0;

        public GameObject prototype { get { return m_Prototype; } set { m_Prototype = value; } }
        public Texture2D prototypeTexture { get { return m_PrototypeTexture; } set { m_PrototypeTexture = value; } }
        public Color healthyColor { get { return m_HealthyColor; } set { m_HealthyColor = value; } }
        public Color dryColor { get { return m_DryColor; } set { m_DryColor = value; } }
        public float minWidth { get { return m_MinWidth; } set { m_MinWidth = value; } }
        public float maxWidth { get { return m_MaxWidth; } set { m_MaxWidth = value; } }
        public float minHeight { get { return m_MinHeight; } set { m_MinHeight = value; } }
        public float maxHeight { get { return m_MaxHeight; } set { m_MaxHeight = value; } }
        public float noiseSpread { get { return m_NoiseSpread; } set { m_NoiseSpread = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
        public DetailRenderMode renderMode { get { return (DetailRenderMode)m_RenderMode; } set { m_RenderMode = (int)value; } }
        public bool usePrototypeMesh { get { return m_UsePrototypeMesh != 0; } set { m_UsePrototypeMesh = value ? 1 : 0; } }
    }
}
