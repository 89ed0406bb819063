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
    }
}
