using System.Globalization;
using System.Reflection;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts setting and reading the active scene's render settings.
    public static class RenderSettingsScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string C(Color c)
        {
            return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a);
        }

        // Every value given one of its own (colours from the base number up).
        public static void SetAll(float b)
        {
            RenderSettings.fog = true;
            RenderSettings.fogMode = FogMode.Linear;
            RenderSettings.fogColor = new Color(b, b + 0.01f, b + 0.02f, b + 0.03f);
            RenderSettings.fogDensity = 0.25f;
            RenderSettings.fogStartDistance = 3;
            RenderSettings.fogEndDistance = 40;
            RenderSettings.ambientMode = AmbientMode.Trilight;
            RenderSettings.ambientEquatorColor = new Color(b + 0.1f, b + 0.11f, b + 0.12f, 1);
            RenderSettings.ambientGroundColor = new Color(b + 0.2f, b + 0.21f, b + 0.22f, 1);
            RenderSettings.ambientIntensity = 1.5f;
            RenderSettings.subtractiveShadowColor = new Color(b + 0.3f, b + 0.31f, b + 0.32f, 1);
            RenderSettings.reflectionIntensity = 0.75f;
            RenderSettings.reflectionBounces = 3;
            RenderSettings.defaultReflectionMode = DefaultReflectionMode.Custom;
            RenderSettings.defaultReflectionResolution = 256;
            RenderSettings.haloStrength = 0.625f;
            RenderSettings.flareStrength = 2;
            RenderSettings.flareFadeSpeed = 5;
        }

        public static string DescribeAll()
        {
            return string.Join(" | ", new string[] {
                RenderSettings.fog.ToString(), RenderSettings.fogMode.ToString(), C(RenderSettings.fogColor), F(RenderSettings.fogDensity),
                F(RenderSettings.fogStartDistance), F(RenderSettings.fogEndDistance), RenderSettings.ambientMode.ToString(),
                C(RenderSettings.ambientEquatorColor), C(RenderSettings.ambientGroundColor), F(RenderSettings.ambientIntensity),
                C(RenderSettings.subtractiveShadowColor), F(RenderSettings.reflectionIntensity), RenderSettings.reflectionBounces.ToString(),
                RenderSettings.defaultReflectionMode.ToString(), RenderSettings.defaultReflectionResolution.ToString(),
                F(RenderSettings.haloStrength), F(RenderSettings.flareStrength), F(RenderSettings.flareFadeSpeed),
                RenderSettings.skybox == null ? "null" : "material", RenderSettings.sun == null ? "null" : RenderSettings.sun.name});
        }

        // Sets one of the two names of the sky colour, then reads both.
        public static string SetSkyColor(bool olderName, float r, float g, float b)
        {
            if (olderName)
                RenderSettings.ambientLight = new Color(r, g, b, 1);
            else
                RenderSettings.ambientSkyColor = new Color(r, g, b, 1);
            return C(RenderSettings.ambientLight) + " / " + C(RenderSettings.ambientSkyColor);
        }

        public static string SetSkybox(Material material)
        {
            RenderSettings.skybox = material;
            Material read = RenderSettings.skybox;
            return read == null ? "null" : read == material ? "same" : "other";
        }

        // "null" or the sun's name.
        public static string SetSun(Light light)
        {
            RenderSettings.sun = light;
            return RenderSettings.sun == null ? "null" : RenderSettings.sun.name;
        }

        // Sets the custom ambient mode and a probe whose constant terms are (r, g, b) plus the
        // given amount on green's third coefficient, then reads the stored probe back: its
        // constant terms and that coefficient.
        public static string SetAmbientProbe(float r, float g, float b, float extra)
        {
            RenderSettings.ambientMode = AmbientMode.Custom;
            SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
            probe[0, 0] = r;
            probe[1, 0] = g;
            probe[2, 0] = b;
            probe[1, 3] = 0.5f + extra;
            RenderSettings.ambientProbe = probe;
            SphericalHarmonicsL2 read = RenderSettings.ambientProbe;
            return F(read[0, 0]) + " " + F(read[1, 0]) + " " + F(read[2, 0]) + " " + F(read[1, 3]);
        }

        // Sets the default reflection mode and the custom reflection, then reads it back.
        public static string SetCustomReflection(bool customMode, Cubemap cubemap)
        {
            RenderSettings.defaultReflectionMode = customMode ? DefaultReflectionMode.Custom : DefaultReflectionMode.Skybox;
            RenderSettings.customReflection = cubemap;
            Cubemap read = RenderSettings.customReflection;
            return read == null ? "null" : read == cubemap ? "same" : "other";
        }

        static object CallHidden(string name)
        {
            return typeof(RenderSettings).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        }

        // RenderSettings.Reset, then the settings as DescribeAll gives them.
        public static string ResetAll()
        {
            CallHidden("Reset");
            return DescribeAll();
        }

        // The managed object of the manager, as RenderSettings.GetRenderSettings answers it.
        public static Object GetRenderSettingsObject() { return (Object)CallHidden("GetRenderSettings"); }
    }
}
