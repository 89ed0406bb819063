using System;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts driving GL and GeometryUtility; results come back as flat float arrays or text.
    public static class GLScripts
    {
        public static void Push() { GL.PushMatrix(); }
        public static void Pop() { GL.PopMatrix(); }
        public static void LoadOrtho() { GL.LoadOrtho(); }
        public static void LoadPixelMatrix() { GL.LoadPixelMatrix(); }
        public static void LoadPixelMatrixOf(float left, float right, float bottom, float top) { GL.LoadPixelMatrix(left, right, bottom, top); }
        public static void InvalidateState() { GL.InvalidateState(); }
        public static void Clear(bool depth, bool color) { GL.Clear(depth, color, new Color(0.25f, 0.5f, 0.75f, 1.0f), 0.5f); }

        public static string Begin(int mode)
        {
            try
            {
                GL.Begin(mode);
                GL.Vertex3(1.0f, 2.0f, 3.0f);
                GL.End();
                return "begun";
            }
            catch (ArgumentException e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static float[] GPUProjection(float[] values, bool renderIntoTexture)
        {
            return Flat(GL.GetGPUProjectionMatrix(MatrixOf(values), renderIntoTexture));
        }

        public static float[] FrustumPlanes(float[] matrix)
        {
            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(MatrixOf(matrix));
            float[] flat = new float[planes.Length * 4];
            for (int i = 0; i < planes.Length; ++i)
            {
                flat[i * 4] = planes[i].normal.x;
                flat[i * 4 + 1] = planes[i].normal.y;
                flat[i * 4 + 2] = planes[i].normal.z;
                flat[i * 4 + 3] = planes[i].distance;
            }
            return flat;
        }

        // Planes as (nx, ny, nz, d) quadruples, the box as centre and extent.
        public static bool BoxInPlanes(float[] planes, float[] box)
        {
            Plane[] set = new Plane[planes.Length / 4];
            for (int i = 0; i < set.Length; ++i)
                set[i] = new Plane(new Vector3(planes[i * 4], planes[i * 4 + 1], planes[i * 4 + 2]), planes[i * 4 + 3]);
            Bounds bounds = new Bounds(new Vector3(box[0], box[1], box[2]), new Vector3(box[3], box[4], box[5]) * 2.0f);
            return GeometryUtility.TestPlanesAABB(set, bounds);
        }

        public static float[] BoundsOf(float[] points, float[] matrix)
        {
            Vector3[] positions = new Vector3[points.Length / 3];
            for (int i = 0; i < positions.Length; ++i)
                positions[i] = new Vector3(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
            Bounds b = GeometryUtility.CalculateBounds(positions, MatrixOf(matrix));
            return new float[] { b.center.x, b.center.y, b.center.z, b.extents.x, b.extents.y, b.extents.z };
        }

        // Column-major, as the engine stores matrices.
        static Matrix4x4 MatrixOf(float[] values)
        {
            Matrix4x4 m = new Matrix4x4();
            for (int i = 0; i < 16; ++i)
                m[i] = values[i];
            return m;
        }

        static float[] Flat(Matrix4x4 m)
        {
            float[] values = new float[16];
            for (int i = 0; i < 16; ++i)
                values[i] = m[i];
            return values;
        }
    }

    // Texture2D.GenerateAtlas: the outcome, the results list and the (possibly scaled) sizes as text.
    public static class AtlasScripts
    {
        public static string Generate(float[] flatSizes, int padding, int atlasMaximumSize, int listed)
        {
            Vector2[] sizes = new Vector2[flatSizes.Length / 2];
            for (int i = 0; i < sizes.Length; ++i)
                sizes[i] = new Vector2(flatSizes[i * 2], flatSizes[i * 2 + 1]);
            System.Collections.Generic.List<Rect> results = new System.Collections.Generic.List<Rect>();
            for (int i = 0; i < listed; ++i)
                results.Add(new Rect(-1.0f, -1.0f, 1.0f, 1.0f));
            string text;
            try
            {
                text = Texture2D.GenerateAtlas(sizes, padding, atlasMaximumSize, results) ? "true" : "false";
            }
            catch (ArgumentException e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
            foreach (Rect r in results)
                text += " " + r.x + "," + r.y + "," + r.width + "," + r.height;
            text += " |";
            foreach (Vector2 size in sizes)
                text += " " + size.x + "x" + size.y;
            return text;
        }
    }
}
