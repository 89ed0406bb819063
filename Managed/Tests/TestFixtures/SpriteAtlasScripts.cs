using System;
using System.Text;
using MorixEngine;
using MorixEngine.V2U;

namespace Morix.Tests
{
    // Scripts reading sprite atlases, copying their sprites and answering atlas requests.
    public static class SpriteAtlasScripts
    {
        static readonly StringBuilder s_Heard = new StringBuilder();
        static SpriteAtlas s_Answer;
        static Action<string, Action<SpriteAtlas>> s_Listener;

        static string Ids(Sprite[] sprites)
        {
            StringBuilder text = new StringBuilder();
            foreach (Sprite sprite in sprites)
                text.Append(sprite == null ? "null" : sprite.GetInstanceID().ToString()).Append(",");
            return text.ToString();
        }

        public static string Read(SpriteAtlas atlas)
        {
            return Outcome.Value(() => atlas.tag) + " " + Outcome.Value(() => atlas.isVariant) + " " + Outcome.Value(() => atlas.spriteCount);
        }

        // How many slots were processed, then the array's elements.
        public static string All(SpriteAtlas atlas, int size)
        {
            Sprite[] sprites = new Sprite[size];
            int count = atlas.GetSprites(sprites);
            return count + ":" + Ids(sprites);
        }

        public static string ByName(SpriteAtlas atlas, string name, int size)
        {
            Sprite[] sprites = new Sprite[size];
            int count = atlas.GetSprites(sprites, name);
            return count + ":" + Ids(sprites);
        }

        public static string One(SpriteAtlas atlas, string name)
        {
            Sprite sprite = atlas.GetSprite(name);
            return sprite == null ? "null" : sprite.GetInstanceID().ToString();
        }

        // A listener that records each tag asked for and registers the given atlas for its tag;
        // with throws set it throws instead.
        public static string Listen(SpriteAtlas answer, bool throws)
        {
            Stop();
            s_Answer = answer;
            s_Listener = (tag, register) =>
            {
                s_Heard.Append(tag).Append(",");
                if (throws)
                    throw new InvalidOperationException("no atlas for " + tag);
                if (s_Answer != null && s_Answer.tag == tag)
                    register(s_Answer);
            };
            SpriteAtlasManager.atlasRequested += s_Listener;
            return "listening";
        }

        public static string Stop()
        {
            if (s_Listener != null)
                SpriteAtlasManager.atlasRequested -= s_Listener;
            s_Listener = null;
            s_Answer = null;
            string heard = s_Heard.ToString();
            s_Heard.Length = 0;
            return heard;
        }
    }
}
