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

        // A byte is a channel over 255; a channel is clamped to 0..1 and rounded to the nearest
        // byte (a NaN channel packs as 0).
        public static implicit operator Color(Color32 c) { return new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f); }
        public static implicit operator Color32(Color c) { return new Color32(Pack(c.r), Pack(c.g), Pack(c.b), Pack(c.a)); }

        static byte Pack(float channel)
        {
            if (!(channel > 0f))
                return 0;
            return channel >= 1f ? (byte)255 : (byte)(channel * 255f + 0.5f);
        }

        public override string ToString() { return string.Format("RGBA({0}, {1}, {2}, {3})", r, g, b, a); }
    }

    // A name interned by the engine, held as its id.

    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName
    {
        public int id;
    }
}
