using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The engine's 128-bit hash: its 16 bytes in memory order, as four 32-bit words. Its text
    // form is 32 lower-case hexadecimal digits.
    [StructLayout(LayoutKind.Sequential)]
    public struct Hash128
    {
        uint m_u32_0;
        uint m_u32_1;
        uint m_u32_2;
        uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        public bool isValid { get { return m_u32_0 != 0 || m_u32_1 != 0 || m_u32_2 != 0 || m_u32_3 != 0; } }

        public override string ToString() { return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3); }

        // Pairs of hexadecimal digits, first byte first; anything else reads as zero.
        public static Hash128 Parse(string hashString)
        {
            Hash128 result;
            INTERNAL_CALL_Parse(hashString, out result);
            return result;
        }

        public override bool Equals(object obj) { return obj is Hash128 && this == (Hash128)obj; }
        public override int GetHashCode() { return (int)(m_u32_0 ^ m_u32_1 ^ m_u32_2 ^ m_u32_3); }
        public static bool operator ==(Hash128 a, Hash128 b)
        {
            return a.m_u32_0 == b.m_u32_0 && a.m_u32_1 == b.m_u32_1 && a.m_u32_2 == b.m_u32_2 && a.m_u32_3 == b.m_u32_3;
        }
        public static bool operator !=(Hash128 a, Hash128 b) { return !(a == b); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Parse(string hashString, out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_Hash128ToString(uint d0, uint d1, uint d2, uint d3);
    }

    // A line from managed code straight into the engine's log output.
    public static class MorixLogWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WriteStringToMorixLog(string s);
    }

    // The player keeps no global event queue for scripts: the pointer is always null.
    public static class MorixEventQueueSystem
    {
        public static IntPtr GetGlobalEventQueue()
        {
            IntPtr queue;
            INTERNAL_CALL_GetGlobalEventQueue(out queue);
            return queue;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalEventQueue(out IntPtr value);
    }
}
