using System.Globalization;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts setting and reading the lens flares, projectors and skyboxes the tests made.
    public static class LightingComponentScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        public static string SetFlare(LensFlare lensFlare, float brightness, float fadeSpeed, float r, float g, float b, float a, Flare flare)
        {
            return Outcome.Value(() =>
            {
                lensFlare.brightness = brightness;
                lensFlare.fadeSpeed = fadeSpeed;
                lensFlare.color = new Color(r, g, b, a);
                lensFlare.flare = flare;
                Color c = lensFlare.color;
                return F(lensFlare.brightness) + " " + F(lensFlare.fadeSpeed) + " " + F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a) + " " +
                       (lensFlare.flare == null ? "null" : lensFlare.flare == flare ? "same" : "other");
            });
        }

        // Sets the named projector property (booleans as 0 or 1), then reads every value:
        // near far fieldOfView aspect orthographic size ignoreLayers.
        public static string SetProjector(Projector projector, string name, double value)
        {
            return Outcome.Value(() =>
            {
                float f = (float)value;
                switch (name)
                {
                    case "nearClipPlane": projector.nearClipPlane = f; break;
                    case "farClipPlane": projector.farClipPlane = f; break;
                    case "fieldOfView": projector.fieldOfView = f; break;
                    case "aspectRatio": projector.aspectRatio = f; break;
                    case "orthographic": projector.orthographic = value != 0; break;
                    case "orthographicSize": projector.orthographicSize = f; break;
                    case "ignoreLayers": projector.ignoreLayers = (int)value; break;
                    default: return "unknown property " + name;
                }
                return F(projector.nearClipPlane) + " " + F(projector.farClipPlane) + " " + F(projector.fieldOfView) + " " + F(projector.aspectRatio) +
                       " " + projector.orthographic + " " + F(projector.orthographicSize) + " " + projector.ignoreLayers;
            });
        }

        public static string SetProjectorMaterial(Projector projector, Material material)
        {
            return Outcome.Value(() => { projector.material = material; return projector.material == null ? "null" : projector.material == material ? "same" : "other"; });
        }

        public static string SetSkyboxMaterial(Skybox skybox, Material material)
        {
            return Outcome.Value(() => { skybox.material = material; return skybox.material == null ? "null" : skybox.material == material ? "same" : "other"; });
        }

        // The outcome of one call on a component that may be dead.
        public static string Call(Component component, string name)
        {
            switch (name)
            {
                case "LensFlare.brightness": return Outcome.Value(() => ((LensFlare)component).brightness);
                case "LensFlare.color": return Outcome.Of(() => ((LensFlare)component).color = new Color(1, 1, 1, 1));
                case "Projector.nearClipPlane": return Outcome.Of(() => ((Projector)component).nearClipPlane = 1);
                case "Projector.material": return Outcome.Value(() => ((Projector)component).material);
                case "Skybox.material": return Outcome.Of(() => ((Skybox)component).material = null);
            }
            return "unknown call " + name;
        }
    }
}
