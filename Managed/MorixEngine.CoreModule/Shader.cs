using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public sealed class Shader : Object
    {
        // The id shader properties are set by; the same name always gives the same id.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PropertyToID(string name);
    }
}
