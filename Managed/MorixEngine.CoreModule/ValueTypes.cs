using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The byte colour and the property name that scripts keep in their fields (the vectors,
    // quaternion, matrix, rectangles, bounds, colour and layer mask have files of their own).
    // The engine reads and writes their components in place, in the order declared here, so
    // the layouts are fixed.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }
    }

    // A name interned by the engine, held as its id.

    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName
    {
        public int id;
    }
}
