using System.Runtime.CompilerServices;

namespace Morix.Tests
{
    public static class Bindings
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int First();

        public static int CallFirst()
        {
            return First();
        }
    }
}
