using System;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts setting and reading the points, gradient and width curve of line and trail
    // renderers; results as text (Outcome for calls that may throw).
    public static class LineRendererScripts
    {
        static string Points(Vector3[] points, int count)
        {
            string text = count.ToString();
            for (int i = 0; i < count; ++i)
                text += " (" + points[i].x + "," + points[i].y + "," + points[i].z + ")";
            return text;
        }

        // Three points set, then read into arrays of the given capacity.
        public static string RoundTrip(LineRenderer line, int capacity)
        {
            line.SetPositions(new Vector3[] {new Vector3(1, 2, 3), new Vector3(4, 5, 6), new Vector3(7, 8, 9)});
            Vector3[] read = new Vector3[capacity];
            return Points(read, line.GetPositions(read));
        }

        public static string TrailPoints(TrailRenderer trail, int capacity)
        {
            Vector3[] read = new Vector3[capacity];
            return Points(read, trail.GetPositions(read));
        }

        public static string NullPositions(LineRenderer line)
        {
            return Outcome.Of(() => line.SetPositions(null)) + "\n" + Outcome.Of(() => line.GetPositions(null));
        }

        public static string NullValues(LineRenderer line, TrailRenderer trail)
        {
            return Outcome.Of(() => line.colorGradient = null) + "\n" + Outcome.Of(() => line.widthCurve = null) + "\n" +
                   Outcome.Of(() => trail.colorGradient = null) + "\n" + Outcome.Of(() => trail.widthCurve = null);
        }

        // A red-to-blue gradient set; the copy read back, changed, changes nothing on the line.
        public static string Gradient(LineRenderer line)
        {
            Gradient gradient = new Gradient();
            gradient.SetKeys(new GradientColorKey[] {new GradientColorKey(new Color(1, 0, 0, 1), 0), new GradientColorKey(new Color(0, 0, 1, 1), 1)},
                             new GradientAlphaKey[] {new GradientAlphaKey(1, 0), new GradientAlphaKey(0.5f, 1)});
            line.colorGradient = gradient;
            Gradient read = line.colorGradient;
            read.SetKeys(new GradientColorKey[] {new GradientColorKey(new Color(0, 1, 0, 1), 0)}, new GradientAlphaKey[] {new GradientAlphaKey(1, 0)});
            Color end = line.colorGradient.Evaluate(1.0f);
            return end.r + " " + end.g + " " + end.b + " " + end.a + " " + ReferenceEquals(read, line.colorGradient);
        }

        public static string Curve(TrailRenderer trail)
        {
            trail.widthCurve = new AnimationCurve(new Keyframe(0, 1), new Keyframe(0.5f, 2), new Keyframe(1, 0));
            AnimationCurve read = trail.widthCurve;
            return read.length + " " + read.Evaluate(0.5f);
        }
        // A colour as its 8-bit steps, and whether every channel is exactly its step / 255.
        static string Steps(Color c)
        {
            float[] channels = {c.r, c.g, c.b, c.a};
            string text = "";
            bool exact = true;
            foreach (float channel in channels)
            {
                int step = (int)Math.Round(channel * 255.0);
                text += step + " ";
                exact &= channel == step / 255f;
            }
            return text + exact;
        }

        public static void SetStartColor(LineRenderer line, float r, float g, float b, float a) { line.startColor = new Color(r, g, b, a); }
        public static void SetEndColor(TrailRenderer trail, float r, float g, float b, float a) { trail.endColor = new Color(r, g, b, a); }
        public static string Colors(LineRenderer line) { return Steps(line.startColor) + " | " + Steps(line.endColor); }
        public static string TrailColors(TrailRenderer trail) { return Steps(trail.startColor) + " | " + Steps(trail.endColor); }

        public static string Widths(LineRenderer line) { return line.startWidth + " " + line.endWidth + " " + line.widthMultiplier; }
        public static void SetEndWidth(LineRenderer line, float width) { line.endWidth = width; }
        public static void SetStartWidth(TrailRenderer trail, float width) { trail.startWidth = width; }
        public static void SetWidthMultiplier(TrailRenderer trail, float multiplier) { trail.widthMultiplier = multiplier; }
        public static void SetCaps(LineRenderer line, int count) { line.numCapVertices = count; }

        // Every other setting of a line, stored as given, read back.
        public static string LineSettings(LineRenderer line)
        {
            line.numCornerVertices = -3;
            line.numCapVertices = 200;
            line.generateLightingData = true;
            line.textureMode = LineTextureMode.RepeatPerSegment;
            line.alignment = LineAlignment.TransformZ;
            line.useWorldSpace = false;
            line.loop = true;
            line.widthMultiplier = -2;
            return line.numCornerVertices + " " + line.numCapVertices + " " + line.generateLightingData + " " + line.textureMode + " " +
                   line.alignment + " " + line.useWorldSpace + " " + line.loop + " " + line.widthMultiplier;
        }

        public static string TrailSettings(TrailRenderer trail)
        {
            trail.time = -1.5f;
            trail.minVertexDistance = -0.25f;
            trail.autodestruct = true;
            trail.numCornerVertices = 7;
            trail.textureMode = LineTextureMode.Tile;
            trail.alignment = LineAlignment.TransformZ;
            trail.generateLightingData = true;
            return trail.time + " " + trail.minVertexDistance + " " + trail.autodestruct + " " + trail.numCornerVertices + " " + trail.textureMode +
                   " " + trail.alignment + " " + trail.generateLightingData;
        }

        // Points through the position calls: the count, one point set, and reads at, inside and
        // past the count.
        public static string LinePoints(LineRenderer line, int count, int index)
        {
            line.positionCount = count;
            line.SetPosition(index, new Vector3(1, 2, 3));
            Vector3 inside = line.GetPosition(0);
            Vector3 past = line.GetPosition(line.positionCount);
            return line.positionCount + " (" + inside.x + "," + inside.y + "," + inside.z + ") (" + past.x + "," + past.y + "," + past.z + ")";
        }

        public static string SimplifyStraight(LineRenderer line)
        {
            line.positionCount = 5;
            for (int i = 0; i < 5; ++i)
                line.SetPosition(i, new Vector3(i, 0, 0));
            line.Simplify(0.01f);
            return line.positionCount.ToString();
        }

        public static string TrailPositions(TrailRenderer trail)
        {
            Vector3 first = trail.GetPosition(0);
            Vector3 past = trail.GetPosition(trail.positionCount);
            string text = trail.positionCount + " (" + first.x + "," + first.y + "," + first.z + ") (" + past.x + "," + past.y + "," + past.z + ")";
            trail.Clear();
            return text + " " + trail.positionCount;
        }

        public static string NullRenderers(LineRenderer line, TrailRenderer trail)
        {
            return Outcome.Of(() => line.startColor = new Color(1, 0, 0, 1)) + "\n" + Outcome.Of(() => line.positionCount = 3) + "\n" +
                   Outcome.Of(() => trail.endWidth.ToString()) + "\n" + Outcome.Of(() => trail.Clear());
        }
    }
}
