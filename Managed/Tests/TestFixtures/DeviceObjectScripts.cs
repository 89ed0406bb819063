using System;
using MorixEngine;

namespace Morix.Tests
{
    // Device objects a script makes and lets go of: the device's counts after one round of making,
    // using and destroying them are its counts after many.
    public static class DeviceObjectScripts
    {
        // A render texture with a depth buffer: its surfaces made, cleared as the active target,
        // released, then destroyed.
        public static void RenderTextureMadeAndReleased(int width, int height)
        {
            RenderTexture texture = new RenderTexture(width, height, 24);
            texture.Create();
            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = texture;
            GL.Clear(true, true, new Color(1f, 0f, 0f, 1f));
            RenderTexture.active = previous;
            texture.Release();
            MorixEngine.Object.DestroyImmediate(texture);
        }

        // A material of the given colour made on the shader.
        public static Material MaterialMade(Shader shader, float r, float g, float b)
        {
            Material material = new Material(shader);
            material.SetColor("_Color", new Color(r, g, b, 1f));
            return material;
        }

        public static void DestroyNow(MorixEngine.Object made) { MorixEngine.Object.DestroyImmediate(made); }
    }
}
