using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The round trip to an IPv4 address, measured by the engine's ping thread. The engine's
    // ping is the first field, right after the object header; it goes with this object.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Ping
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Ping(string address);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DestroyPing();

        ~Ping()
        {
            DestroyPing();
        }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Milliseconds, -1 for an address that did not answer.
        public extern int time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string ip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
