using System;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts binding random-write targets, blitting (plainly, scaled, through a material, with
    // taps, or from a command buffer run at once) and reading the output's gamut and a render
    // buffer's native pointer; each answers what its call came to (Outcome).
    public static class GraphicsTargetScripts
    {
        public static string SetTexture(int index, RenderTexture texture)
        {
            return Outcome.Of(() => Graphics.SetRandomWriteTarget(index, texture));
        }

        // The buffer form through its internal call, so that a null buffer reaches the engine.
        public static string SetBuffer(int index, ComputeBuffer buffer, bool preserve)
        {
            return Outcome.Of(() => typeof(Graphics).GetMethod("Internal_SetRandomWriteTargetBuffer",
                                                               System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
                                        .Invoke(null, new object[] {index, buffer, preserve}));
        }

        public static string Clear() { return Outcome.Of(() => Graphics.ClearRandomWriteTargets()); }

        public static string MultiTap(Texture source, Material material, bool withOffsets)
        {
            Vector2[] offsets = withOffsets ? new Vector2[] {new Vector2(1, 0), new Vector2(-1, 0)} : null;
            return Outcome.Of(() => Graphics.BlitMultiTap(source, null, material, offsets));
        }

        public static int Gamut() { return (int)Graphics.activeColorGamut; }

        // Whether the buffer of that surface address has a native pointer.
        public static string NativePointer(long surface)
        {
            RenderBuffer buffer = new RenderBuffer();
            typeof(RenderBuffer).GetField("m_BufferPtr", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .SetValueDirect(__makeref(buffer), new IntPtr(surface));
            return buffer.GetNativeRenderBufferPtr().ToInt64().ToString();
        }

        public static string Blit(Texture source, RenderTexture destination) { return Outcome.Of(() => Graphics.Blit(source, destination)); }

        public static string BlitScaled(Texture source, RenderTexture destination, float scaleX, float scaleY, float offsetX, float offsetY)
        {
            return Outcome.Of(() => Graphics.Blit(source, destination, new Vector2(scaleX, scaleY), new Vector2(offsetX, offsetY)));
        }

        public static string BlitThrough(Texture source, RenderTexture destination, Material material)
        {
            return Outcome.Of(() => Graphics.Blit(source, destination, material));
        }

        // A command buffer that clears the destination to the colour and blits the source over it
        // through the material, run at once and released.
        public static string ClearAndBlitNow(Texture source, RenderTexture destination, Material material, float r, float g, float b, float a)
        {
            return Outcome.Of(() => {
                var buffer = new CommandBuffer();
                buffer.SetRenderTarget(destination);
                buffer.ClearRenderTarget(true, true, new Color(r, g, b, a));
                buffer.Blit(source, destination, material);
                Graphics.ExecuteCommandBuffer(buffer);
                buffer.Release();
            });
        }
    }
}
