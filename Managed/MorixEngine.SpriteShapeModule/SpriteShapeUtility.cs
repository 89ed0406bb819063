using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MorixEngine;

namespace MorixEngine.Experimental.M2D
{
    // The shape as a whole: placement (only its rotation about Z and translation reach the
    // fill's texture coordinates), fill texture and the generation switches. The native side
    // reads the fields at fixed byte offsets: matrix 0, texture 64, then 72 to 99.
    [StructLayout(LayoutKind.Sequential)]
    public struct ShapeParams
    {
        public Matrix4x4 transform;
        public Texture2D fillTexture;
        public uint fillPixelsPerUnit;
        public int splineDetail;
        public float cornerAngleThreshold;
        public float fillOffset;
        public float defaultBevelCutoff;
        public float defaultBevelSize;
        [MarshalAs(UnmanagedType.U1)] public bool closed;
        [MarshalAs(UnmanagedType.U1)] public bool disableCorners;
        [MarshalAs(UnmanagedType.U1)] public bool adaptiveTiling;
        [MarshalAs(UnmanagedType.U1)] public bool useSpriteBorders;
    }

    // One control point (40 bytes). Mode 0 is linear: its tangents are ignored.
    [StructLayout(LayoutKind.Sequential)]
    public struct SplinePoint
    {
        public Vector3 position;
        public Vector3 leftTangent;
        public Vector3 rightTangent;
        public int mode;
    }

    // Per-point settings (20 bytes), one per control point.
    [StructLayout(LayoutKind.Sequential)]
    public struct PointMetaData
    {
        public float height;
        public float bevelCutoff;
        public float bevelSize;
        public int spriteVariant;
        [MarshalAs(UnmanagedType.U1)] public bool corner;
    }

    // Edge headings from start + 90 to end + 90 degrees draw with the listed sprites (indices
    // into the sprites array).
    [StructLayout(LayoutKind.Sequential)]
    public struct AngleRange
    {
        public float start;
        public float end;
        public int order;
        public int[] sprites;
    }

    public static class SpriteShapeUtility
    {
        // Replaces the mesh's geometry with the shape's: one sub-mesh per fill, edge sprite and
        // corner that produced triangles; returns the builder index of each (0 the fill, 1 + k
        // the k-th sprite of the ranges in order, then the corners).
        public static int[] Generate(Mesh mesh, ShapeParams shapeParams, SplinePoint[] points, PointMetaData[] metaData, AngleRange[] angleRanges, Sprite[] sprites, Sprite[] corners)
        {
            return Generate_Injected(mesh, ref shapeParams, points, metaData, angleRanges, sprites, corners);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int[] Generate_Injected(Mesh mesh, ref ShapeParams shapeParams, SplinePoint[] points, PointMetaData[] metaData, AngleRange[] angleRanges, Sprite[] sprites, Sprite[] corners);
    }
}
