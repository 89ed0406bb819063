using System.Globalization;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts setting and reading reflection probes the tests made, rendering them and blending
    // cubemaps.
    public static class ReflectionProbeScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        // Every setting given a value of its own.
        public static void SetAll(ReflectionProbe probe)
        {
            probe.type = ReflectionProbeType.Card;
            probe.mode = ReflectionProbeMode.Custom;
            probe.refreshMode = ReflectionProbeRefreshMode.ViaScripting;
            probe.timeSlicingMode = ReflectionProbeTimeSlicingMode.IndividualFaces;
            probe.resolution = 64;
            probe.importance = 3;
            probe.size = new Vector3(2, 3, 4);
            probe.center = new Vector3(-1, 0.5f, 7);
            probe.nearClipPlane = 0.25f;
            probe.farClipPlane = 50;
            probe.shadowDistance = 12;
            probe.clearFlags = ReflectionProbeClearFlags.SolidColor;
            probe.backgroundColor = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            probe.cullingMask = -8;
            probe.intensity = 1.5f;
            probe.blendDistance = 0.75f;
            probe.hdr = false;
            probe.boxProjection = true;
        }

        public static string DescribeAll(ReflectionProbe probe)
        {
            Vector3 s = probe.size;
            Vector3 c = probe.center;
            Color b = probe.backgroundColor;
            return string.Join(" ", new string[] {
                probe.type.ToString(), probe.mode.ToString(), probe.refreshMode.ToString(), probe.timeSlicingMode.ToString(),
                probe.resolution.ToString(), probe.importance.ToString(),
                F(s.x), F(s.y), F(s.z), F(c.x), F(c.y), F(c.z),
                F(probe.nearClipPlane), F(probe.farClipPlane), F(probe.shadowDistance), probe.clearFlags.ToString(),
                F(b.r), F(b.g), F(b.b), F(b.a), probe.cullingMask.ToString(), F(probe.intensity), F(probe.blendDistance),
                probe.hdr.ToString(), probe.boxProjection.ToString()});
        }

        public static string SetImportance(ReflectionProbe probe, int value)
        {
            return Outcome.Value(() => { probe.importance = value; return probe.importance; });
        }

        public static string Limits()
        {
            return ReflectionProbe.minBakedCubemapResolution + " " + ReflectionProbe.maxBakedCubemapResolution;
        }

        // The centre and extents of the bounds.
        public static string Bounds(ReflectionProbe probe)
        {
            Bounds b = probe.bounds;
            return F(b.center.x) + " " + F(b.center.y) + " " + F(b.center.z) + " / " + F(b.extents.x) + " " + F(b.extents.y) + " " + F(b.extents.z);
        }

        public static void SetTextures(ReflectionProbe probe, Texture baked, Texture custom)
        {
            probe.bakedTexture = baked;
            probe.customBakedTexture = custom;
        }

        // "same", "other" or "null" for each of the baked, custom and current texture.
        public static string Textures(ReflectionProbe probe, Texture baked, Texture custom)
        {
            Texture[] read = {probe.bakedTexture, probe.customBakedTexture, probe.texture};
            Texture[] wanted = {baked, custom, probe.mode == ReflectionProbeMode.Custom ? custom : baked};
            string text = "";
            for (int i = 0; i < 3; ++i)
                text += (i > 0 ? " " : "") + (read[i] == null ? "null" : read[i] == wanted[i] ? "same" : "other");
            return text;
        }

        public static string Decode(ReflectionProbe probe)
        {
            Vector4 probeValues = probe.textureHDRDecodeValues;
            Vector4 defaultValues = ReflectionProbe.defaultTextureHDRDecodeValues;
            return F(probeValues.x) + " " + F(probeValues.y) + " / " + F(defaultValues.x) + " " + F(defaultValues.y);
        }

        public static string DefaultTexture()
        {
            Texture texture = ReflectionProbe.defaultTexture;
            return texture == null ? "null" : texture.GetType().Name;
        }

        public static string Render(ReflectionProbe probe, RenderTexture target)
        {
            return Outcome.Value(() => probe.RenderProbe(target));
        }

        public static string Finished(ReflectionProbe probe, int renderId)
        {
            return Outcome.Value(() => probe.IsFinishedRendering(renderId));
        }

        public static string Blend(Texture source, Texture destination, float blend, RenderTexture target)
        {
            return Outcome.Value(() => ReflectionProbe.BlendCubemap(source, destination, blend, target));
        }

        // The outcome of one instance call on a probe.
        public static string Call(ReflectionProbe probe, string name)
        {
            switch (name)
            {
                case "get_mode": return Outcome.Value(() => probe.mode);
                case "set_importance": return Outcome.Of(() => probe.importance = 1);
                case "INTERNAL_get_size": return Outcome.Value(() => probe.size);
                case "set_blendDistance": return Outcome.Of(() => probe.blendDistance = 2);
                case "get_texture": return Outcome.Value(() => probe.texture);
                case "INTERNAL_get_bounds": return Outcome.Value(() => probe.bounds);
                case "RenderProbe": return Outcome.Value(() => probe.RenderProbe());
                case "IsFinishedRendering": return Outcome.Value(() => probe.IsFinishedRendering(0));
            }
            return "unknown call " + name;
        }
    }
}
