using System;
using System.Globalization;
using System.Text;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts building spherical harmonics probes and evaluating them.
    public static class SphericalHarmonicsScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Coefficients(SphericalHarmonicsL2 probe)
        {
            return LightProbeScripts.Coefficients(probe);
        }

        // Every coefficient 5, then cleared; then ambient light added; then a white light from
        // above: the coefficients after each step, separated by ";".
        public static string Build(float r, float g, float b)
        {
            SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
            for (int rgb = 0; rgb < 3; ++rgb)
                for (int k = 0; k < 9; ++k)
                    probe[rgb, k] = 5;
            probe.Clear();
            string cleared = Coefficients(probe);
            probe.AddAmbientLight(new Color(r, g, b, 0.5f));
            string ambient = Coefficients(probe);
            probe.Clear();
            probe.AddDirectionalLight(new Vector3(0, 1, 0), new Color(1, 1, 1, 1), 1);
            return cleared + ";" + ambient + ";" + Coefficients(probe);
        }

        // A probe of random coefficients evaluated in count random directions: the 27
        // coefficients, then per direction x,y,z,r,g,b,a, all comma-separated.
        public static string EvaluateRandom(int seed, int count)
        {
            System.Random random = new System.Random(seed);
            SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
            for (int rgb = 0; rgb < 3; ++rgb)
                for (int k = 0; k < 9; ++k)
                    probe[rgb, k] = (float)(random.NextDouble() * 2 - 1);
            Vector3[] directions = new Vector3[count];
            for (int i = 0; i < count; ++i)
                directions[i] = new Vector3((float)(random.NextDouble() * 2 - 1), (float)(random.NextDouble() * 2 - 1), (float)(random.NextDouble() * 2 - 1)).normalized;
            Color[] results = new Color[count];
            probe.Evaluate(directions, results);
            StringBuilder text = new StringBuilder(Coefficients(probe));
            for (int i = 0; i < count; ++i)
                text.Append(',').Append(F(directions[i].x)).Append(',').Append(F(directions[i].y)).Append(',').Append(F(directions[i].z))
                    .Append(',').Append(F(results[i].r)).Append(',').Append(F(results[i].g)).Append(',').Append(F(results[i].b))
                    .Append(',').Append(F(results[i].a));
            return text.ToString();
        }

        // Arrays of the lengths given (-1: null); an argument-null exception answers with its
        // parameter's name, results untouched as "untouched".
        public static string EvaluateArrays(int directionCount, int resultCount)
        {
            Vector3[] directions = directionCount < 0 ? null : new Vector3[directionCount];
            Color[] results = resultCount < 0 ? null : new Color[resultCount];
            SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
            probe.AddAmbientLight(new Color(1, 1, 1, 1));
            try
            {
                probe.Evaluate(directions, results);
            }
            catch (ArgumentNullException exception)
            {
                return "null " + exception.ParamName;
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
            return results != null && results.Length > 0 && results[0].a == 0 ? "untouched" : "returned";
        }
    }
}
