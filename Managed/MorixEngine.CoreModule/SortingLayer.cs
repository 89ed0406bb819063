using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A sorting layer of the project, known by its unique ID (which survives reordering; 0 is
    // the default layer), its name and its value (its place relative to the default layer).
    public struct SortingLayer
    {
        private int m_Id;

        public int id { get { return m_Id; } }
        public string name { get { return IDToName(m_Id); } }
        public int value { get { return GetLayerValueFromID(m_Id); } }

        public static SortingLayer[] layers
        {
            get
            {
                int[] ids = GetSortingLayerIDsInternal();
                SortingLayer[] result = new SortingLayer[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                    result[i].m_Id = ids[i];
                return result;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int[] GetSortingLayerIDsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string IDToName(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsValid(int id);
    }
}
