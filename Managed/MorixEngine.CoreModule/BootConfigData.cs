using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The boot configuration ("boot.config" merged with the command line): keys, each with an
    // ordered list of text values. The engine's store is the first field, right after the
    // object header, where the engine reads it.
    [StructLayout(LayoutKind.Sequential)]
    internal class BootConfigData
    {
        IntPtr m_Ptr;

        BootConfigData(IntPtr nativeHandle)
        {
            m_Ptr = nativeHandle;
        }

        // The engine wraps its store with this.
        static BootConfigData WrapBootConfigData(IntPtr nativeHandle) { return new BootConfigData(nativeHandle); }

        // The key's first value; empty for a null or absent key or one without values.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string Get(string key);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Append(string key, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Set(string key, string value);
    }
}
