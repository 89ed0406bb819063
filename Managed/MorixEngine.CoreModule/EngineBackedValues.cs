using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // Values (beside AnimationCurve) whose data lives in a native value of the same kind; the managed object holds
    // the native value's pointer right after its header. The native side creates and reads
    // the value through its bindings.
    [StructLayout(LayoutKind.Sequential)]
    public class Gradient
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public class RectOffset
    {
        internal IntPtr m_Ptr;
    }
}
