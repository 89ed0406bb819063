using System;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts binding random-write targets, blitting with taps and reading the output's gamut
    // and a render buffer's native pointer; each answers what its call came to (Outcome).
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
    }
}
