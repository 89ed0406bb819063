using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A set of the 32 layers, one bit each, and the translation between layers and their
    // names in the tag manager.
    public struct LayerMask
    {
        int m_Mask;

        public int value
        {
            get { return m_Mask; }
            set { m_Mask = value; }
        }

        public static implicit operator int(LayerMask mask) { return mask.m_Mask; }

        public static implicit operator LayerMask(int mask)
        {
            LayerMask result;
            result.m_Mask = mask;
            return result;
        }

        // "" for an unnamed layer; outside 0 to 31 also "", after a logged error.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LayerToName(int layer);

        // -1 for a name no layer has.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToLayer(string layerName);

        // The mask of the named layers; unknown names are left out.
        public static int GetMask(params string[] layerNames)
        {
            int mask = 0;
            if (layerNames == null)
                return mask;
            foreach (string name in layerNames)
            {
                int layer = NameToLayer(name);
                if (layer != -1)
                    mask |= 1 << layer;
            }
            return mask;
        }
    }
}
