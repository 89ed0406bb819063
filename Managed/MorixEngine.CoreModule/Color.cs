using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A linear colour: four floats r, g, b, a, as the engine lays them out.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;

        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // The components by index, in field order.
        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return r;
                    case 1: return g;
                    case 2: return b;
                    case 3: return a;
                    default: throw new IndexOutOfRangeException("Invalid Color index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: r = value; break;
                    case 1: g = value; break;
                    case 2: b = value; break;
                    case 3: a = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Color index!");
                }
            }
        }

        public Color(float r, float g, float b) : this(r, g, b, 1f)
        {
        }

        // The named colours of HTML colour texts, the same 22 that ColorUtility parses, opaque;
        // each channel is its byte over 255.
        public static Color red { get { return new Color(1f, 0f, 0f, 1f); } }
        public static Color cyan { get { return new Color(0f, 1f, 1f, 1f); } }
        public static Color blue { get { return new Color(0f, 0f, 1f, 1f); } }
        public static Color darkblue { get { return new Color(0f, 0f, 160f / 255f, 1f); } }
        public static Color lightblue { get { return new Color(173f / 255f, 216f / 255f, 230f / 255f, 1f); } }
        public static Color purple { get { return new Color(128f / 255f, 0f, 128f / 255f, 1f); } }
        public static Color yellow { get { return new Color(1f, 1f, 0f, 1f); } }
        public static Color lime { get { return new Color(0f, 1f, 0f, 1f); } }
        public static Color fuchsia { get { return new Color(1f, 0f, 1f, 1f); } }
        public static Color white { get { return new Color(1f, 1f, 1f, 1f); } }
        public static Color silver { get { return new Color(192f / 255f, 192f / 255f, 192f / 255f, 1f); } }
        public static Color grey { get { return new Color(128f / 255f, 128f / 255f, 128f / 255f, 1f); } }
        public static Color black { get { return new Color(0f, 0f, 0f, 1f); } }
        public static Color orange { get { return new Color(1f, 165f / 255f, 0f, 1f); } }
        public static Color brown { get { return new Color(165f / 255f, 42f / 255f, 42f / 255f, 1f); } }
        public static Color maroon { get { return new Color(128f / 255f, 0f, 0f, 1f); } }
        public static Color green { get { return new Color(0f, 128f / 255f, 0f, 1f); } }
        public static Color olive { get { return new Color(128f / 255f, 128f / 255f, 0f, 1f); } }
        public static Color navy { get { return new Color(0f, 0f, 128f / 255f, 1f); } }
        public static Color teal { get { return new Color(0f, 128f / 255f, 128f / 255f, 1f); } }
        public static Color aqua { get { return new Color(0f, 1f, 1f, 1f); } }
        public static Color magenta { get { return new Color(1f, 0f, 1f, 1f); } }

        // t is clamped to 0..1.
        public static Color Lerp(Color a, Color b, float t)
        {
            t = t < 0f ? 0f : (t > 1f ? 1f : t);
            return new Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
        }

        public static Color operator +(Color a, Color b) { return new Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a); }
        public static Color operator -(Color a, Color b) { return new Color(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a); }
        public static Color operator *(Color a, Color b) { return new Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }
        public static Color operator *(Color a, float b) { return new Color(a.r * b, a.g * b, a.b * b, a.a * b); }
        public static Color operator *(float b, Color a) { return new Color(a.r * b, a.g * b, a.b * b, a.a * b); }
        public static Color operator /(Color a, float b) { return new Color(a.r / b, a.g / b, a.b / b, a.a / b); }

        public static bool operator ==(Color x, Color y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
        public static bool operator !=(Color x, Color y) { return !(x == y); }

        public override bool Equals(object other) { return other is Color && this == (Color)other; }
        public override int GetHashCode() { return r.GetHashCode() ^ (g.GetHashCode() << 2) ^ (b.GetHashCode() >> 2) ^ (a.GetHashCode() >> 1); }
        public override string ToString() { return String.Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", r, g, b, a); }
    }
}
