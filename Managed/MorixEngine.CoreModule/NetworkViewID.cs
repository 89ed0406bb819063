using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The name of a network view on every peer, laid out as the engine keeps it: the level
    // prefix, the number and the kind (1 scene, 0 allocated). All zero is the unassigned ID.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        internal int a;
        internal int b;
        internal int c;

        internal NetworkViewID(int levelPrefix, int id, int type)
        {
            a = levelPrefix;
            b = id;
            c = type;
        }

        public static NetworkViewID unassigned
        {
            get { return new NetworkViewID(); }
        }

        public override string ToString()
        {
            return c != 0 ? "SceneID: " + b + " Level Prefix: " + a : "AllocatedID: " + b;
        }
    }
}
