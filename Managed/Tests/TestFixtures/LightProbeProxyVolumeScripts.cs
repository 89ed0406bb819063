using System.Globalization;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts setting and reading light probe proxy volumes the tests made.
    public static class LightProbeProxyVolumeScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        // Sets one setting by name to the value (vectors: (value, value + 1, value + 2), or the
        // z only for "sizeZ" and "originZ").
        public static string Set(LightProbeProxyVolume volume, string name, float value)
        {
            return Outcome.Of(() =>
            {
                switch (name)
                {
                    case "boundingBoxMode": volume.boundingBoxMode = (LightProbeProxyVolume.BoundingBoxMode)(int)value; break;
                    case "resolutionMode": volume.resolutionMode = (LightProbeProxyVolume.ResolutionMode)(int)value; break;
                    case "refreshMode": volume.refreshMode = (LightProbeProxyVolume.RefreshMode)(int)value; break;
                    case "probePositionMode": volume.probePositionMode = (LightProbeProxyVolume.ProbePositionMode)(int)value; break;
                    case "gridResolutionX": volume.gridResolutionX = (int)value; break;
                    case "gridResolutionY": volume.gridResolutionY = (int)value; break;
                    case "gridResolutionZ": volume.gridResolutionZ = (int)value; break;
                    case "probeDensity": volume.probeDensity = value; break;
                    case "sizeCustom": volume.sizeCustom = new Vector3(value, value + 1, value + 2); break;
                    case "originCustom": volume.originCustom = new Vector3(value, value + 1, value + 2); break;
                    case "sizeZ": { Vector3 v = volume.sizeCustom; v.z = value; volume.sizeCustom = v; break; }
                    case "originZ": { Vector3 v = volume.originCustom; v.z = value; volume.originCustom = v; break; }
                    case "Update": volume.Update(); break;
                    default: throw new System.ArgumentException("unknown setting " + name);
                }
            });
        }

        public static string Describe(LightProbeProxyVolume volume)
        {
            Vector3 s = volume.sizeCustom;
            Vector3 o = volume.originCustom;
            return string.Join(" ", new string[] {
                volume.boundingBoxMode.ToString(), volume.resolutionMode.ToString(), volume.refreshMode.ToString(),
                volume.probePositionMode.ToString(), volume.gridResolutionX.ToString(), volume.gridResolutionY.ToString(),
                volume.gridResolutionZ.ToString(), F(volume.probeDensity), F(s.x), F(s.y), F(s.z), F(o.x), F(o.y), F(o.z)});
        }

        public static string BoundsGlobal(LightProbeProxyVolume volume)
        {
            Bounds b = volume.boundsGlobal;
            return F(b.center.x) + " " + F(b.center.y) + " " + F(b.center.z) + " / " + F(b.extents.x) + " " + F(b.extents.y) + " " + F(b.extents.z);
        }

        public static string Supported()
        {
            return LightProbeProxyVolume.isFeatureSupported.ToString();
        }
    }
}
