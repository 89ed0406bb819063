using System;
using MorixEngine;

namespace Morix.TextRenderingTests
{
    // Counts the texture-rebuilt event for the text rendering tests; its handler throws on
    // request, to show that the engine logs and carries on.
    public static class RebuiltWatch
    {
        static int s_Count;
        static bool s_Throw;
        static Font s_Last;

        public static void Start(bool throwing)
        {
            Font.textureRebuilt -= OnRebuilt;
            Font.textureRebuilt += OnRebuilt;
            s_Count = 0;
            s_Throw = throwing;
            s_Last = null;
        }

        // "<count> <instance ID of the last font>" and stops watching.
        public static string Stop()
        {
            Font.textureRebuilt -= OnRebuilt;
            return s_Count + " " + (s_Last != null ? s_Last.GetInstanceID() : 0);
        }

        static void OnRebuilt(Font font)
        {
            ++s_Count;
            s_Last = font;
            if (s_Throw)
                throw new InvalidOperationException("rebuilt handler failed");
        }
    }
}

namespace Morix.TextRenderingTests
{
    // The Font calls for the text rendering tests: each answers a string the test reads
    // ("exception <type> [<message>]" when a call threw).
    public static class FontCalls
    {
        static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        public static string Metrics(Font font)
        {
            try
            {
                return font.ascent + " " + font.lineHeight + " " + font.fontSize + " " + font.dynamic;
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        // "<found> <index> <advance> <size> <style>" for the character at the size.
        public static string Character(Font font, int code, int size)
        {
            try
            {
                CharacterInfo info;
                bool found = font.GetCharacterInfo((char)code, out info, size, FontStyle.Normal);
                return found + " " + info.index + " " + F(info.advance) + " " + info.size + " " + (int)info.style;
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        // Writes count elements of index -1 and size 0 with known rectangles.
        public static string WriteTable(Font font, int count)
        {
            try
            {
                CharacterInfo[] infos = count < 0 ? null : new CharacterInfo[count];
                for (int i = 0; i < count; ++i)
                {
                    infos[i].index = -1;
                    infos[i].size = 0;
                    infos[i].advance = 3.0f + i;
                    infos[i].uv = new Rect(0.25f, 0.5f, 0.125f, -0.0625f);
                    infos[i].vert = new Rect(1.0f, 7.0f, 5.0f, -9.0f);
                    infos[i].flipped = i == 1;
                }
                font.characterInfo = infos;
                return "written";
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        // Every element as "index size advance flipped uv.x vert.height", separated by ";".
        public static string ReadTable(Font font)
        {
            try
            {
                CharacterInfo[] infos = font.characterInfo;
                if (infos == null)
                    return "null";
                string text = infos.Length.ToString();
                foreach (CharacterInfo info in infos)
                    text += ";" + info.index + " " + info.size + " " + F(info.advance) + " " + info.flipped + " " + F(info.uv.x) + " " +
                            F(info.vert.height);
                return text;
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        public static string Names(Font font)
        {
            try
            {
                string[] names = font.fontNames;
                return names == null ? "null" : names.Length + ":" + string.Join("|", names);
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        public static string SetNames(Font font, bool none)
        {
            try
            {
                font.fontNames = none ? null : new string[] { "First", null, "Third" };
                return "set";
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        // A dynamic font over the installed family, asked for "Hg": its state and H's record.
        public static string Dynamic(string family)
        {
            try
            {
                Font font = Font.CreateDynamicFontFromOSFont(family, 16);
                font.RequestCharactersInTexture("Hg");
                CharacterInfo info;
                bool found = font.GetCharacterInfo('H', out info);
                Material material = font.material;
                string text = font.dynamic + " " + font.fontSize + " " + font.name + " " + font.HasCharacter('H') + " " + found + " " + info.index +
                              " " + (info.advance > 0.0f) + " " + font.characterInfo.Length + " " + (material != null);
                font.material = null;
                text += " " + (font.material == null);
                MorixEngine.Object.DestroyImmediate(font, false);
                return text;
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        public static string Installed(string family)
        {
            string[] names = Font.GetOSInstalledFontNames();
            return names == null ? "null" : Array.IndexOf(names, family) >= 0 ? "listed" : "missing";
        }

        public static string Created(string name)
        {
            Font font = new Font(name);
            string text = font.name + " " + font.dynamic + " " + (font.GetInstanceID() != 0);
            MorixEngine.Object.DestroyImmediate(font, false);
            return text;
        }

        // Every call on a destroyed font, one result each, separated by ";".
        public static string OnDestroyed()
        {
            Font font = new Font("gone");
            MorixEngine.Object.DestroyImmediate(font, false);
            CharacterInfo info;
            Func<string>[] calls = {
                () => { Material m = font.material; return "ok"; },
                () => { font.material = null; return "ok"; },
                () => { font.HasCharacter('A'); return "ok"; },
                () => { string[] n = font.fontNames; return "ok"; },
                () => { font.fontNames = new string[] { "x" }; return "ok"; },
                () => { CharacterInfo[] c = font.characterInfo; return "ok"; },
                () => { font.characterInfo = new CharacterInfo[1]; return "ok"; },
                () => { font.RequestCharactersInTexture("ab", 0, FontStyle.Normal); return "ok"; },
                () => { font.GetCharacterInfo('A', out info, 0, FontStyle.Normal); return "ok"; },
                () => { bool d = font.dynamic; return "ok"; },
                () => { int a = font.ascent; return "ok"; },
                () => { int l = font.lineHeight; return "ok"; },
                () => { int s = font.fontSize; return "ok"; },
            };
            string text = "";
            foreach (Func<string> call in calls)
            {
                string result;
                try
                {
                    result = call();
                }
                catch (Exception e)
                {
                    result = Threw(e);
                }
                text += (text.Length > 0 ? ";" : "") + result;
            }
            return text;
        }
    }
}
