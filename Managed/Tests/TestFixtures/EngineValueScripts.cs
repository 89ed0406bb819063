using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts using gradients and rect offsets; each answers what it saw as text.
    public static class EngineValueScripts
    {
        static string Number(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        static string Describe(Color color)
        {
            return "(" + Number(color.r) + "," + Number(color.g) + "," + Number(color.b) + "," + Number(color.a) + ")";
        }

        static string Describe(Gradient gradient)
        {
            StringBuilder text = new StringBuilder();
            foreach (GradientColorKey key in gradient.colorKeys)
                text.Append(Describe(key.color)).Append('@').Append(Number(key.time)).Append(' ');
            text.Append('|');
            foreach (GradientAlphaKey key in gradient.alphaKeys)
                text.Append(' ').Append(Number(key.alpha)).Append('@').Append(Number(key.time));
            return text.Append(' ').Append(gradient.mode).ToString();
        }

        static void CallPrivate(object target, string name)
        {
            target.GetType().GetMethod(name, BindingFlags.Instance | BindingFlags.NonPublic).Invoke(target, null);
        }

        public static string DefaultGradient()
        {
            return Describe(new Gradient());
        }

        // Keys come back sorted by time; a single alpha key spreads over the whole range.
        public static string GradientKeysAndEvaluate()
        {
            Gradient gradient = new Gradient();
            gradient.SetKeys(new GradientColorKey[] { new GradientColorKey(new Color(1f, 0f, 0f), 1f), new GradientColorKey(new Color(0f, 0f, 1f), 0f) },
                             new GradientAlphaKey[] { new GradientAlphaKey(0.5f, 0.5f) });
            string keys = Describe(gradient);
            string middle = Describe(gradient.Evaluate(0.5f));
            gradient.mode = GradientMode.Fixed;
            return keys + "; " + middle + "; fixed " + Describe(gradient.Evaluate(0.5f));
        }

        // Refused arrays change nothing; the arrays are checked before the native gradient.
        public static string GradientRefusals()
        {
            Gradient gradient = new Gradient();
            gradient.colorKeys = null;
            gradient.alphaKeys = new GradientAlphaKey[9];
            gradient.SetKeys(new GradientColorKey[] { new GradientColorKey(new Color(1f, 0f, 0f), 0f) }, null);
            string unchanged = Describe(gradient);
            CallPrivate(gradient, "Cleanup");
            string afterCleanup = Outcome.Of(() => { GradientMode mode = gradient.mode; });
            string refusedAfterCleanup = Outcome.Of(() => { gradient.colorKeys = null; });
            string acceptedAfterCleanup = Outcome.Of(() => { gradient.colorKeys = new GradientColorKey[0]; });
            string twice = Outcome.Of(() => CallPrivate(gradient, "Cleanup"));
            return unchanged + "; " + afterCleanup + "; " + refusedAfterCleanup + "; " + acceptedAfterCleanup + "; " + twice;
        }

        public static string RectOffsets()
        {
            RectOffset offset = new RectOffset(1, 2, 3, 4);
            Rect grown = offset.Add(new Rect(10f, 20f, 30f, 40f));
            Rect shrunk = offset.Remove(new Rect(10f, 20f, 30f, 40f));
            offset.bottom = 14;
            string text = offset + " " + offset.horizontal + " " + offset.vertical + "; " + grown + "; " + shrunk + "; " + new RectOffset();
            CallPrivate(offset, "Cleanup");
            return text + "; " + Outcome.Of(() => { int left = offset.left; });
        }
    }
}
