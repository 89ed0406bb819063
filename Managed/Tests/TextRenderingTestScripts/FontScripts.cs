using System;
using System.Collections.Generic;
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

namespace Morix.TextRenderingTests
{
    // The TextMesh and GUIText calls for the text rendering tests.
    public static class ComponentCalls
    {
        static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        static string F(Color c) { return F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a); }

        // Every property written, then read back, one "name=value" item each.
        public static string TextMeshRoundTrip(TextMesh mesh)
        {
            try
            {
                mesh.text = "Hi";
                mesh.fontSize = 24;
                mesh.fontStyle = FontStyle.Bold;
                mesh.offsetZ = -2.5f;
                mesh.alignment = TextAlignment.Right;
                mesh.anchor = (TextAnchor)65540;
                mesh.characterSize = 0.25f;
                mesh.lineSpacing = 1.5f;
                mesh.tabSize = 8.0f;
                mesh.richText = false;
                mesh.color = new Color(2.0f, -1.0f, 0.5f, 1.0f);
                return "text=" + mesh.text + " fontSize=" + mesh.fontSize + " fontStyle=" + (int)mesh.fontStyle + " offsetZ=" + F(mesh.offsetZ) +
                       " alignment=" + (int)mesh.alignment + " anchor=" + (int)mesh.anchor + " characterSize=" + F(mesh.characterSize) +
                       " lineSpacing=" + F(mesh.lineSpacing) + " tabSize=" + F(mesh.tabSize) + " richText=" + mesh.richText +
                       " color=" + F(mesh.color);
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        public static string TextMeshAnchor(TextMesh mesh, int anchor)
        {
            mesh.anchor = (TextAnchor)anchor;
            return ((int)mesh.anchor).ToString();
        }

        public static string TextMeshNullText(TextMesh mesh)
        {
            mesh.text = null;
            return "[" + mesh.text + "]";
        }

        // The font the mesh reports, assigned back; its name.
        public static string TextMeshFontBack(TextMesh mesh)
        {
            Font font = mesh.font;
            if (font == null)
                return "null";
            mesh.font = font;
            return font.name;
        }

        public static string GUITextRoundTrip(GUIText element)
        {
            try
            {
                element.text = "Score";
                element.alignment = TextAlignment.Center;
                element.anchor = (TextAnchor)(-1);
                element.lineSpacing = 2.0f;
                element.tabSize = 3.0f;
                element.fontSize = 11;
                element.fontStyle = FontStyle.Italic;
                element.richText = false;
                element.pixelOffset = new Vector2(0.5f, -3.0f);
                element.color = new Color(0.2f, float.NaN, 0.999f, 1.0f);
                string text = "text=" + element.text + " alignment=" + (int)element.alignment + " anchor=" + (int)element.anchor +
                              " lineSpacing=" + F(element.lineSpacing) + " tabSize=" + F(element.tabSize) + " fontSize=" + element.fontSize +
                              " fontStyle=" + (int)element.fontStyle + " richText=" + element.richText;
                element.richText = true;
                text += "," + element.richText + " pixelOffset=" + F(element.pixelOffset.x) + "," + F(element.pixelOffset.y) + " color=" + F(element.color);
                element.text = null;
                return text + " null=[" + element.text + "]";
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        // Two reads of the material: "<same> <name>".
        public static string GUITextMaterial(GUIText element)
        {
            Material first = element.material;
            Material second = element.material;
            return (first == second) + " " + (first != null ? first.name : "null");
        }

        public static string GUITextSetMaterial(GUIText element, Material material)
        {
            element.material = material;
            return "set";
        }

        // Every call on a destroyed component, separated by ";".
        public static string OnDestroyed(TextMesh mesh, GUIText element)
        {
            MorixEngine.Object.DestroyImmediate(mesh, false);
            MorixEngine.Object.DestroyImmediate(element, false);
            Func<string>[] calls = {
                () => mesh.text, () => { mesh.text = "x"; return "ok"; }, () => { Font f = mesh.font; return "ok"; },
                () => { mesh.font = null; return "ok"; }, () => mesh.fontSize.ToString(), () => { mesh.fontSize = 1; return "ok"; },
                () => mesh.fontStyle.ToString(), () => { mesh.fontStyle = FontStyle.Bold; return "ok"; }, () => F(mesh.offsetZ),
                () => { mesh.offsetZ = 1.0f; return "ok"; }, () => mesh.alignment.ToString(), () => { mesh.alignment = TextAlignment.Left; return "ok"; },
                () => mesh.anchor.ToString(), () => { mesh.anchor = TextAnchor.UpperLeft; return "ok"; }, () => F(mesh.characterSize),
                () => { mesh.characterSize = 1.0f; return "ok"; }, () => F(mesh.lineSpacing), () => { mesh.lineSpacing = 1.0f; return "ok"; },
                () => F(mesh.tabSize), () => { mesh.tabSize = 1.0f; return "ok"; }, () => mesh.richText.ToString(),
                () => { mesh.richText = true; return "ok"; }, () => F(mesh.color), () => { mesh.color = new Color(); return "ok"; },
                () => element.text, () => { element.text = "x"; return "ok"; }, () => { Material m = element.material; return "ok"; },
                () => { element.material = null; return "ok"; }, () => element.pixelOffset.ToString(),
                () => { element.pixelOffset = new Vector2(); return "ok"; }, () => { Font f = element.font; return "ok"; },
                () => { element.font = null; return "ok"; }, () => element.alignment.ToString(),
                () => { element.alignment = TextAlignment.Left; return "ok"; }, () => element.anchor.ToString(),
                () => { element.anchor = TextAnchor.UpperLeft; return "ok"; }, () => F(element.lineSpacing),
                () => { element.lineSpacing = 1.0f; return "ok"; }, () => F(element.tabSize), () => { element.tabSize = 1.0f; return "ok"; },
                () => element.fontSize.ToString(), () => { element.fontSize = 1; return "ok"; }, () => element.fontStyle.ToString(),
                () => { element.fontStyle = FontStyle.Bold; return "ok"; }, () => element.richText.ToString(),
                () => { element.richText = true; return "ok"; }, () => F(element.color), () => { element.color = new Color(); return "ok"; },
            };
            string text = "";
            int thrown = 0;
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
                    if (result == "exception System.NullReferenceException []")
                    {
                        ++thrown;
                        continue;
                    }
                }
                text += ";" + result;
            }
            return calls.Length + " calls, " + thrown + " threw" + text;
        }
    }
}

namespace Morix.TextRenderingTests
{
    // The TextGenerator calls for the text rendering tests.
    public static class GeneratorCalls
    {
        static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        static TextGenerationSettings Settings(Font font)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = new Color(1.0f, 0.5f, 0.0f, 1.0f);
            settings.scaleFactor = 1.0f;
            settings.lineSpacing = 1.0f;
            settings.generationExtents = new Vector2(100.0f, 100.0f);
            settings.textAnchor = TextAnchor.MiddleCenter;
            settings.pivot = new Vector2(0.5f, 0.5f);
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.updateBounds = true;
            return settings;
        }

        // Counts and records of "AB" centred, then the arrays and the list copies.
        public static string Populate(Font font)
        {
            try
            {
                TextGenerator generator = new TextGenerator();
                string text = "before " + generator.vertexCount + "/" + generator.characterCount + "/" + generator.lineCount + " " +
                              generator.GetVerticesArray().Length;
                bool valid = generator.Populate("AB", Settings(font));
                UIVertex[] vertices = generator.GetVerticesArray();
                UICharInfo[] characters = generator.GetCharactersArray();
                UILineInfo[] lines = generator.GetLinesArray();
                text += " valid " + valid + " " + generator.vertexCount + "/" + generator.characterCount + "/" + generator.lineCount +
                        " extents " + F(generator.rectExtents.width) + "x" + F(generator.rectExtents.height) + " size " +
                        generator.fontSizeUsedForBestFit + " v0 " + F(vertices[0].position.x) + "," + F(vertices[0].position.y) + " c" +
                        vertices[0].color.r + "," + vertices[0].color.g + "," + vertices[0].color.b + " n" + F(vertices[0].normal.z) +
                        " t" + F(vertices[0].tangent.x) + "," + F(vertices[0].tangent.w) + " ch0 " + F(characters[0].cursorPos.x) + "," +
                        F(characters[0].cursorPos.y) + "," + F(characters[0].charWidth) + " line " + lines[0].startCharIdx + "," +
                        lines[0].height + "," + F(lines[0].topY);
                List<UICharInfo> list = new List<UICharInfo>(100);
                for (int i = 0; i < 100; ++i)
                    list.Add(new UICharInfo());
                generator.GetCharacters(list);
                text += " list " + list.Count + " " + F(list[1].cursorPos.x);
                generator.Dispose();
                generator.Dispose();
                try
                {
                    int count = generator.vertexCount;
                    text += " after dispose " + count;
                }
                catch (Exception e)
                {
                    text += " after dispose " + Threw(e);
                }
                return text;
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        // A list call with a null list on a generator that was never made.
        public static string NullList()
        {
            TextGenerator generator = (TextGenerator)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(TextGenerator));
            try
            {
                generator.GetLines(null);
                return "no exception";
            }
            catch (Exception e)
            {
                string text = Threw(e);
                try
                {
                    generator.GetLines(new List<UILineInfo>());
                }
                catch (Exception f)
                {
                    text += "; " + Threw(f);
                }
                return text;
            }
        }

        public static string DestroyedFont()
        {
            Font font = new Font("gone");
            MorixEngine.Object.DestroyImmediate(font, false);
            TextGenerator generator = new TextGenerator();
            try
            {
                generator.Populate("x", Settings(font));
                return "no exception";
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }
    }
}
