using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The base of every managed wrapper of an engine object. The native object's pointer is
    // the first field, so it lies right after the object header, where the engine reads and
    // writes it.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal IntPtr m_CachedPtr;

        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            return otherObject != null && otherObject.m_CachedPtr == m_CachedPtr;
        }

        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }

        public static implicit operator bool(Object exists)
        {
            return !ReferenceEquals(exists, null) && exists.m_CachedPtr != IntPtr.Zero;
        }
    }
}
