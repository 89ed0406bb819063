using System.Globalization;
using System.Reflection;
using System.Text;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts reading, replacing and sampling the light probe sets the tests made, and the
    // lightmap settings' set.
    public static class LightProbeScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        // All 27 coefficients, red first, comma-separated.
        internal static string Coefficients(SphericalHarmonicsL2 probe)
        {
            StringBuilder text = new StringBuilder();
            for (int rgb = 0; rgb < 3; ++rgb)
                for (int k = 0; k < 9; ++k)
                {
                    if (text.Length > 0)
                        text.Append(',');
                    text.Append(F(probe[rgb, k]));
                }
            return text.ToString();
        }

        public static string Counts(LightProbes probes)
        {
            return Outcome.Value(() => probes.count + " " + probes.cellCount);
        }

        // "x,y,z" per probe, separated by ";".
        public static string Positions(LightProbes probes)
        {
            return Outcome.Value(() =>
            {
                StringBuilder text = new StringBuilder();
                foreach (Vector3 position in probes.positions)
                {
                    if (text.Length > 0)
                        text.Append(';');
                    text.Append(F(position.x)).Append(',').Append(F(position.y)).Append(',').Append(F(position.z));
                }
                return text.ToString();
            });
        }

        // Each baked probe's coefficients, separated by ";".
        public static string Baked(LightProbes probes)
        {
            return Outcome.Value(() =>
            {
                StringBuilder text = new StringBuilder();
                SphericalHarmonicsL2[] baked = probes.bakedProbes;
                text.Append(baked.Length);
                foreach (SphericalHarmonicsL2 probe in baked)
                    text.Append(';').Append(Coefficients(probe));
                return text.ToString();
            });
        }

        // count new probes whose coefficient (rgb, k) is first + probe + rgb * 9 + k, or a null
        // array for a negative count.
        public static string SetBaked(LightProbes probes, int count, float first)
        {
            SphericalHarmonicsL2[] baked = null;
            if (count >= 0)
            {
                baked = new SphericalHarmonicsL2[count];
                for (int p = 0; p < count; ++p)
                    for (int rgb = 0; rgb < 3; ++rgb)
                        for (int k = 0; k < 9; ++k)
                            baked[p][rgb, k] = first + p + rgb * 9 + k;
            }
            return Outcome.Of(() => probes.bakedProbes = baked);
        }

        public static string Interpolated(float x, float y, float z, Renderer renderer)
        {
            return Outcome.Value(() =>
            {
                SphericalHarmonicsL2 probe;
                LightProbes.GetInterpolatedProbe(new Vector3(x, y, z), renderer, out probe);
                return Coefficients(probe);
            });
        }

        public static string Allowed(Renderer renderer)
        {
            MethodInfo method = typeof(LightProbes).GetMethod("AreLightProbesAllowed", BindingFlags.NonPublic | BindingFlags.Static);
            return Outcome.Value(() => method.Invoke(null, new object[] {renderer}));
        }

        // LOD 0 lists the first renderer, LOD 1 the second.
        public static string PutInLevels(LODGroup group, Renderer first, Renderer second)
        {
            LOD[] lods = {new LOD(0.6f, new Renderer[] {first}), new LOD(0.3f, new Renderer[] {second})};
            return Outcome.Of(() => group.SetLODs(lods));
        }

        // The settings' set: "null", or the object itself compared with the one given.
        public static string SettingsSet(LightProbes expected)
        {
            return Outcome.Value(() =>
            {
                LightProbes probes = LightmapSettings.lightProbes;
                return probes == null ? "null" : probes == expected ? "same" : "other";
            });
        }

        // The group's positions after a script gave it two: their count.
        public static string GroupPositions(LightProbeGroup group)
        {
            return Outcome.Value(() =>
            {
                group.probePositions = new Vector3[] {new Vector3(1, 2, 3), new Vector3(4, 5, 6)};
                return group.probePositions.Length;
            });
        }

        public static string SetSettingsSet(LightProbes probes)
        {
            return Outcome.Of(() => LightmapSettings.lightProbes = probes);
        }
    }
}
