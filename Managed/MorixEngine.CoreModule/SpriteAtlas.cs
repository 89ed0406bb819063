using System;
using System.Runtime.CompilerServices;

namespace MorixEngine.V2U
{
    // Shared textures many sprites are packed into, registered under its tag; scripts take copies
    // of its packed sprites, bound to it.
    public class SpriteAtlas : Object
    {
        SpriteAtlas()
        {
        }

        public extern bool isVariant { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string tag { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int spriteCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Fills the array with copies of the packed sprites; returns how many slots were processed.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetSprites(Sprite[] sprites);

        // Fills the array with copies of the packed sprites of that name.
        public int GetSprites(Sprite[] sprites, string name)
        {
            return GetSpritesByName(sprites, name);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetSpritesByName(Sprite[] sprites, string name);

        // A copy of the first packed sprite of that name, or null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Sprite GetSprite(string name);
    }

    // Sprites whose atlas is not registered ask for it by tag once a frame; a listener answers by
    // loading the atlas and handing it to the callback it is given.
    public static class SpriteAtlasManager
    {
        public static event Action<string, Action<SpriteAtlas>> atlasRequested;

        // Called by the engine: true when a listener heard the request.
        static bool RequestAtlas(string tag)
        {
            Action<string, Action<SpriteAtlas>> listeners = atlasRequested;
            if (listeners == null)
                return false;
            listeners(tag, Register);
            return true;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Register(SpriteAtlas spriteAtlas);
    }
}
