using System.Globalization;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts setting and reading the settings of lights the tests made, their falloff tables,
    // and the lights of a type and layer.
    public static class LightScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        // Sets the named property (numbers given as doubles, enums by their values), then reads it.
        public static string Set(Light light, string name, double value)
        {
            float f = (float)value;
            int i = (int)value;
            switch (name)
            {
                case "shadows": return Outcome.Value(() => { light.shadows = (LightShadows)i; return (int)light.shadows; });
                case "shadowStrength": return Outcome.Value(() => { light.shadowStrength = f; return F(light.shadowStrength); });
                case "shadowResolution": return Outcome.Value(() => { light.shadowResolution = (LightShadowResolution)i; return (int)light.shadowResolution; });
                case "cookieSize": return Outcome.Value(() => { light.cookieSize = f; return F(light.cookieSize); });
                case "renderMode": return Outcome.Value(() => { light.renderMode = (LightRenderMode)i; return (int)light.renderMode; });
                case "shadowSoftness": return Outcome.Value(() => { light.shadowSoftness = f; return F(light.shadowSoftness); });
                case "shadowSoftnessFade": return Outcome.Value(() => { light.shadowSoftnessFade = f; return F(light.shadowSoftnessFade); });
                case "pixelLightCount": return Outcome.Value(() => { Light.pixelLightCount = i; return Light.pixelLightCount + " " + QualitySettings.pixelLightCount; });
                case "type": return Outcome.Value(() => { light.type = (LightType)i; return (int)light.type; });
                case "intensity": return Outcome.Value(() => { light.intensity = f; return F(light.intensity); });
                case "spotAngle": return Outcome.Value(() => { light.spotAngle = f; return F(light.spotAngle); });
                case "range": return Outcome.Value(() => { light.range = f; return F(light.range); });
                case "colorTemperature": return Outcome.Value(() => { light.colorTemperature = f; return F(light.colorTemperature); });
                case "bounceIntensity": return Outcome.Value(() => { light.bounceIntensity = f; return F(light.bounceIntensity); });
                case "shadowCustomResolution": return Outcome.Value(() => { light.shadowCustomResolution = i; return light.shadowCustomResolution; });
                case "shadowBias": return Outcome.Value(() => { light.shadowBias = f; return F(light.shadowBias); });
                case "shadowNormalBias": return Outcome.Value(() => { light.shadowNormalBias = f; return F(light.shadowNormalBias); });
                case "shadowNearPlane": return Outcome.Value(() => { light.shadowNearPlane = f; return F(light.shadowNearPlane); });
                case "cullingMask": return Outcome.Value(() => { light.cullingMask = i; return light.cullingMask; });
            }
            return "unknown property " + name;
        }

        public static string Get(Light light, string name)
        {
            switch (name)
            {
                case "range": return Outcome.Value(() => F(light.range));
                case "shadowSoftness": return Outcome.Value(() => F(light.shadowSoftness));
                case "shadowSoftnessFade": return Outcome.Value(() => F(light.shadowSoftnessFade));
                case "color": return Outcome.Value(() => { Color c = light.color; return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); });
                case "cookie": return Outcome.Value(() => light.cookie);
                case "flare": return Outcome.Value(() => light.flare);
                case "GetCommandBuffers": return Outcome.Value(() => light.GetCommandBuffers(LightEvent.AfterShadowMap).Length);
                case "SetFalloffTable": return Outcome.Of(() => light.SetFalloffTable(new float[0]));
                case "SetFalloffTableNull": return Outcome.Of(() => light.SetFalloffTable(null));
                case "AddCommandBuffer": return Outcome.Of(() => light.AddCommandBuffer(LightEvent.AfterShadowMap, null));
            }
            return "unknown property " + name;
        }

        public static string SetColor(Light light, float r, float g, float b, float a)
        {
            return Outcome.Of(() => light.color = new Color(r, g, b, a));
        }

        // Writes a baking output, then reads it back as its five values.
        public static string BakingOutput(Light light, int index, int channel, int bakeType, int mixedMode, bool baked)
        {
            return Outcome.Value(() =>
            {
                LightBakingOutput output = new LightBakingOutput();
                output.probeOcclusionLightIndex = index;
                output.occlusionMaskChannel = channel;
                output.lightmapBakeMode.lightmapBakeType = (LightmapBakeType)bakeType;
                output.lightmapBakeMode.mixedLightingMode = (MixedLightingMode)mixedMode;
                output.isBaked = baked;
                light.bakingOutput = output;
                LightBakingOutput read = light.bakingOutput;
                return read.probeOcclusionLightIndex + " " + read.occlusionMaskChannel + " " + read.lightmapBakeMode.lightmapBakeType + " " +
                       read.lightmapBakeMode.mixedLightingMode + " " + read.isBaked;
            });
        }

        // "same", "other" or "null" for what the light reads after the set.
        public static string SetCookie(Light light, Texture cookie)
        {
            return Outcome.Value(() => { light.cookie = cookie; Texture read = light.cookie; return read == null ? "null" : read == cookie ? "same" : "other"; });
        }

        public static string SetFlare(Light light, Flare flare)
        {
            return Outcome.Value(() => { light.flare = flare; Flare read = light.flare; return read == null ? "null" : read == flare ? "same" : "other"; });
        }

        public static string SetFalloffTable(Light light, float[] values)
        {
            return Outcome.Of(() => light.SetFalloffTable(values));
        }

        public static string SetAllFalloff(bool inverseSquared)
        {
            return Outcome.Of(() =>
            {
                if (inverseSquared)
                    Light.SetAllLightsFalloffToInverseSquared();
                else
                    Light.SetAllLightsFalloffToMorixLegacy();
            });
        }

        // The names of the lights found, separated by spaces.
        public static string GetLights(int type, int layer)
        {
            return Outcome.Value(() =>
            {
                Light[] lights = Light.GetLights((LightType)type, layer);
                string[] names = new string[lights.Length];
                for (int i = 0; i < lights.Length; ++i)
                    names[i] = lights[i].name;
                return string.Join(" ", names);
            });
        }
    }
}
