using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The blits of Graphics: a texture copied into a render texture (or the active target)
    // through a shader, one quad per pass.
    public sealed partial class Graphics
    {
        // Copies the source into the destination (null: the active target) through the built-in
        // copy shader.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Blit(Texture source, RenderTexture dest);

        public static void Blit(Texture source, RenderTexture dest, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_Blit(source, dest, ref scale, ref offset);
        }

        // Through one pass of the material (-1: every pass), with the source as "_MainTex".
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass = -1)
        {
            Internal_BlitMaterial(source, dest, mat, pass, true);
        }

        // Into whatever target is active.
        public static void Blit(Texture source, Material mat, int pass = -1)
        {
            Internal_BlitMaterial(source, null, mat, pass, false);
        }

        static void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT)
        {
            Vector2 scale = new Vector2(1.0f, 1.0f);
            Vector2 offset = new Vector2(0.0f, 0.0f);
            INTERNAL_CALL_Internal_BlitMaterial(source, dest, mat, pass, setRT, ref scale, ref offset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Blit(Texture source, RenderTexture dest, ref Vector2 scale, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT,
                                                               ref Vector2 scale, ref Vector2 offset);
    }
}
