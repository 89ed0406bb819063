using System;
using System.Reflection;
using MorixEngine;
using MorixEngine.Rendering;
using Generic = System.Collections.Generic;

namespace Morix.Tests
{
    // Scripts using Shader's global state, ShaderVariantCollection and Material the way a game
    // does; each answers what it saw as text (numbers in the invariant short form).
    public static class ShaderScripts
    {
        static string F(float value) { return value.ToString(System.Globalization.CultureInfo.InvariantCulture); }
        static string V(Vector4 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z) + "," + F(v.w); }
        static string C(Color c) { return F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a); }
        static string M(Matrix4x4 m)
        {
            string text = "";
            for (int i = 0; i < 16; ++i)
                text += (i > 0 ? "," : "") + F(m[i]);
            return text;
        }
        static string Floats(float[] values)
        {
            if (values == null)
                return "null";
            string text = "[";
            for (int i = 0; i < values.Length; ++i)
                text += (i > 0 ? "," : "") + F(values[i]);
            return text + "]";
        }
        static string Of(object value) { return value == null ? "null" : value.ToString(); }
        // The exception an action throws, as "Type:message", or "none".
        static string Thrown(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }
        static object Hidden(Type type, object self, string name, params object[] arguments)
        {
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | (self == null ? BindingFlags.Static : BindingFlags.Instance);
            return type.GetMethod(name, flags).Invoke(self, arguments);
        }
        static int Version<T>(Generic.List<T> list)
        {
            return (int)typeof(Generic.List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        // ---- Shader's static state.

        public static string Tags()
        {
            int id = (int)Hidden(typeof(Shader), null, "TagToID", "ScriptsOwnTag");
            return Of(Hidden(typeof(Shader), null, "TagToID", new object[] {null})) + "|" + Hidden(typeof(Shader), null, "IDToTag", 0) + "|"
                   + Hidden(typeof(Shader), null, "IDToTag", 0x7FFFFFF0) + "|" + Hidden(typeof(Shader), null, "IDToTag", id) + "|"
                   + (id == (int)Hidden(typeof(Shader), null, "TagToID", "scriptsowntag"));
        }

        public static string MissingGlobals()
        {
            int never = Shader.PropertyToID("_NeverSetByAnyScript");
            Generic.List<float> list = new Generic.List<float>();
            list.Add(1.0f);
            int before = Version(list);
            Shader.GetGlobalFloatArray(never, list);
            return F(Shader.GetGlobalFloat(never)) + " " + Shader.GetGlobalInt(never) + " " + V(Shader.GetGlobalVector(never)) + " "
                   + C(Shader.GetGlobalColor(never)) + " " + M(Shader.GetGlobalMatrix(never)) + " " + Of(Shader.GetGlobalTexture(never)) + " "
                   + Floats(Shader.GetGlobalFloatArray(never)) + " " + (Shader.GetGlobalVectorArray(never) == null) + " "
                   + (Shader.GetGlobalMatrixArray(never) == null) + " list " + list.Count + " " + (Version(list) - before);
        }

        public static string GlobalValues()
        {
            Shader.SetGlobalFloat("_ScriptFloat", 2.7f);
            Shader.SetGlobalFloat("_ScriptNegative", -2.7f);
            Shader.SetGlobalInt("_ScriptInt", 7);
            Shader.SetGlobalVector("_ScriptVector", new Vector4(1.5f, -2.0f, 3.0f, 0.25f));
            Shader.SetGlobalColor("_ScriptColor", new Color(0.5f, 0.25f, 1.0f, 0.75f));
            Matrix4x4 m = Matrix4x4.identity;
            m[0, 3] = 5.0f;
            Shader.SetGlobalMatrix("_ScriptMatrix", m);
            return F(Shader.GetGlobalFloat("_ScriptFloat")) + " " + Shader.GetGlobalInt("_ScriptFloat") + " " + Shader.GetGlobalInt("_ScriptNegative")
                   + " " + F(Shader.GetGlobalFloat("_ScriptInt")) + " " + V(Shader.GetGlobalVector("_ScriptVector")) + " "
                   + V(Shader.GetGlobalVector("_ScriptColor")) + " " + F(Shader.GetGlobalMatrix("_ScriptMatrix")[0, 3]);
        }

        // Arrays through the public calls, then the count beside the array as a script could
        // give it through the internal call: past the array's end, and negative.
        public static string GlobalArrays()
        {
            Shader.SetGlobalFloatArray("_ScriptFloats", new float[] {1.0f, 2.0f, 3.0f});
            Generic.List<Vector4> vectors = new Generic.List<Vector4>();
            vectors.Add(new Vector4(1, 2, 3, 4));
            vectors.Add(new Vector4(5, 6, 7, 8));
            Shader.SetGlobalVectorArray("_ScriptVectors", vectors);
            Generic.List<Vector4> readBack = new Generic.List<Vector4>(1);
            int before = Version(readBack);
            Shader.GetGlobalVectorArray("_ScriptVectors", readBack);
            int longer = Shader.PropertyToID("_ScriptPastTheEnd");
            Hidden(typeof(Shader), null, "SetGlobalFloatArrayImpl", longer, new float[] {4.0f, 5.0f}, 1000000);
            int negative = Shader.PropertyToID("_ScriptNegativeCount");
            Hidden(typeof(Shader), null, "SetGlobalFloatArrayImpl", negative, new float[] {4.0f, 5.0f}, -3);
            return Floats(Shader.GetGlobalFloatArray("_ScriptFloats")) + " " + readBack.Count + " " + V(readBack[1]) + " "
                   + (Version(readBack) - before) + " " + Floats(Shader.GetGlobalFloatArray(longer)) + " "
                   + Floats(Shader.GetGlobalFloatArray(negative));
        }

        public static void SetGlobalVectorById(int nameID, float x, float y, float z, float w) { Shader.SetGlobalVector(nameID, new Vector4(x, y, z, w)); }
        public static string GlobalVectorById(int nameID) { return V(Shader.GetGlobalVector(nameID)); }
        public static void SetGlobalColorByName(string name, float r, float g, float b) { Shader.SetGlobalColor(name, new Color(r, g, b, 1.0f)); }

        public static string Keywords(string name)
        {
            bool unseen = Shader.IsKeywordEnabled(name);
            Shader.EnableKeyword(name);
            bool enabled = Shader.IsKeywordEnabled(name);
            Shader.DisableKeyword(name);
            return unseen + " " + enabled + " " + Shader.IsKeywordEnabled(name);
        }

        public static int GlobalMaximumLOD() { return Shader.globalMaximumLOD; }
        public static void SetGlobalMaximumLOD(int lod) { Shader.globalMaximumLOD = lod; }
        public static string RenderPipeline(string name)
        {
            Shader.globalRenderPipeline = name;
            return Shader.globalRenderPipeline;
        }
        public static string ShaderFacts(Shader shader)
        {
            shader.maximumLOD = 250;
            return shader.isSupported + " " + shader.maximumLOD + " " + shader.renderQueue;
        }

        // ---- Variant collections.

        public static string Variants(Shader shader)
        {
            ShaderVariantCollection collection = new ShaderVariantCollection();
            string text = collection.shaderCount + " " + collection.variantCount + " " + collection.isWarmedUp;
            text += " " + collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "SCRIPT_A", " SCRIPT_A\t", "", "  "));
            text += " " + collection.variantCount;
            text += " " + collection.Contains(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "SCRIPT_A"));
            text += " " + collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "SCRIPT_A"));
            text += " " + collection.Add(new ShaderVariantCollection.ShaderVariant(shader, (PassType)15, "SCRIPT_A"));
            text += " " + collection.Add(new ShaderVariantCollection.ShaderVariant(null, PassType.Normal));
            text += " " + collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ShadowCaster, null));
            text += " " + collection.shaderCount + " " + collection.variantCount;
            text += " " + collection.Remove(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "SCRIPT_A")) + " " + collection.variantCount;
            collection.Clear();
            return text + " " + collection.variantCount;
        }

        // ---- Materials.

        public static Material NewMaterial(Shader shader) { return new Material(shader); }
        public static Material MaterialOfColor(Shader shader, float r, float g, float b, float a)
        {
            Material material = new Material(shader);
            material.SetColor("_Color", new Color(r, g, b, a));
            return material;
        }

        // A copy of a material whose colour the script set: the source is destroyed once copied, so
        // the copy draws from what it took.
        public static Material CopyOfMaterialOfColor(Shader shader, float r, float g, float b, float a)
        {
            Material source = MaterialOfColor(shader, r, g, b, a);
            Material copy = new Material(source);
            MorixEngine.Object.DestroyImmediate(source);
            return copy;
        }

        public static string MaterialValues(Shader shader)
        {
            Material material = new Material(shader);
            material.SetFloat("_Glossiness", 2.7f);
            material.SetFloat("_Other", -2.7f);
            material.SetInt("_IntValue", 3);
            material.SetColor("_Color", new Color(0.25f, 0.5f, 0.75f, 1.0f));
            material.SetVector("_Vector", new Vector4(1, 2, 3, 4));
            Matrix4x4 m = Matrix4x4.identity;
            m[1, 3] = 9.0f;
            material.SetMatrix("_Matrix", m);
            material.SetFloatArray("_Floats", new float[] {0.5f, 1.5f});
            material.SetFloatArray("_NoFloats", new float[0]);
            Generic.List<Color> colors = new Generic.List<Color>();
            colors.Add(new Color(0.1f, 0.2f, 0.3f, 0.4f));
            material.SetColorArray("_Colors", colors);
            material.renderQueue = 2450;
            return F(material.GetFloat("_Glossiness")) + " " + material.GetInt("_Glossiness") + " " + material.GetInt("_Other") + " "
                   + material.GetInt("_IntValue") + " " + C(material.GetColor("_Color")) + " " + V(material.GetVector("_Vector")) + " "
                   + F(material.GetMatrix("_Matrix")[1, 3]) + " " + Floats(material.GetFloatArray("_Floats")) + " "
                   + Floats(material.GetFloatArray("_NoFloats")) + " " + C(material.GetColorArray("_Colors")[0]) + " "
                   + V(material.GetVectorArray("_Colors")[0]) + " " + material.renderQueue + " " + material.HasProperty("_Glossiness") + " "
                   + material.HasProperty("_NotDeclared") + " " + material.passCount + " " + material.GetPassName(1) + " "
                   + material.FindPass("P1") + " " + (material.shader == shader);
        }

        // The count beside the array as a script could give it through the internal calls: past
        // the array's end, and negative.
        public static string MaterialArrayCounts(Shader shader)
        {
            Material material = new Material(shader);
            int longer = Shader.PropertyToID("_ScriptPastTheEnd");
            int negative = Shader.PropertyToID("_ScriptNegativeCount");
            Hidden(typeof(Material), material, "SetFloatArrayImpl", longer, new float[] {4.0f, 5.0f}, 1000000);
            Hidden(typeof(Material), material, "SetVectorArrayImpl", negative, new Vector4[] {new Vector4(1, 2, 3, 4)}, -3);
            Vector4[] vectors = material.GetVectorArray(negative);
            return Floats(material.GetFloatArray(longer)) + " " + (vectors == null ? "null" : vectors.Length.ToString());
        }

        // Keywords as the material lists them, after each step.
        public static string MaterialKeywords(Shader shader)
        {
            Material material = new Material(shader);
            material.EnableKeyword("SCRIPT_ZED");
            material.EnableKeyword("SCRIPT_ALPHA");
            string text = string.Join(",", material.shaderKeywords) + " " + material.IsKeywordEnabled("SCRIPT_ZED");
            material.DisableKeyword("SCRIPT_ZED");
            text += " " + string.Join(",", material.shaderKeywords);
            material.shaderKeywords = new string[] {"SCRIPT_B", "SCRIPT_A"};
            text += " " + string.Join(",", material.shaderKeywords);
            material.shaderKeywords = null;
            return text + " " + material.shaderKeywords.Length;
        }

        // A vector set by a script, after the material is built again from its saved state: kept
        // for a declared property only.
        public static string VectorAfterRebuild(Shader shader)
        {
            Material material = new Material(shader);
            material.SetVector("_Color", new Vector4(0.125f, 0.25f, 0.5f, 1.0f));
            material.SetVector("_Undeclared", new Vector4(7, 7, 7, 7));
            material.shader = null;
            material.shader = shader;
            return V(material.GetVector("_Color")) + " " + V(material.GetVector("_Undeclared"));
        }

        // The scale and offset of a texture the shader does not declare: its read logs, then
        // the new half is stored with the other one at its neutral value.
        public static string TextureScaleOfMissing(Shader shader)
        {
            Material material = new Material(shader);
            material.SetTextureScale("_NotATexture", new Vector2(2, 3));
            material.SetTextureOffset("_MainTex", new Vector2(0.5f, 0.25f));
            Vector2 scale = material.GetTextureScale("_MainTex");
            Vector2 offset = material.GetTextureOffset("_MainTex");
            return F(scale.x) + "," + F(scale.y) + " " + F(offset.x) + "," + F(offset.y);
        }

        public static string Lerp(Shader shader, float t)
        {
            Material start = new Material(shader);
            Material end = new Material(shader);
            Material blended = new Material(shader);
            start.SetFloat("_Glossiness", 0.0f);
            end.SetFloat("_Glossiness", 1.0f);
            start.SetColor("_Color", new Color(0, 0, 0, 0));
            end.SetColor("_Color", new Color(1, 0.5f, 0.25f, 1));
            blended.Lerp(start, end, t);
            return F(blended.GetFloat("_Glossiness")) + " " + C(blended.GetColor("_Color"));
        }

        // Each of start, end and the material null (or destroyed) in turn.
        public static string LerpNulls(Shader shader)
        {
            Material material = new Material(shader);
            Material other = new Material(shader);
            Material gone = new Material(shader);
            MorixEngine.Object.DestroyImmediate(gone);
            return Thrown(() => material.Lerp(null, other, 0.5f)) + "|" + Thrown(() => material.Lerp(other, null, 0.5f)) + "|"
                   + Thrown(() => gone.Lerp(other, other, 0.5f)) + "|" + Thrown(() => material.Lerp(gone, other, 0.5f));
        }

        public static string DestroyedMaterial(Shader shader)
        {
            Material material = new Material(shader);
            MorixEngine.Object.DestroyImmediate(material);
            return Thrown(() => { int count = material.passCount; }) + "|" + Thrown(() => material.SetFloat("_Glossiness", 1.0f)) + "|"
                   + Thrown(() => new Material((Shader)null)) + "|" + Thrown(() => new Material((Material)null));
        }

        public static string CopyFromNull(Shader shader)
        {
            Material material = new Material(shader);
            material.SetFloat("_Glossiness", 0.75f);
            material.CopyPropertiesFromMaterial(null);
            Material copy = new Material(material);
            return F(material.GetFloat("_Glossiness")) + " " + F(copy.GetFloat("_Glossiness"));
        }

#pragma warning disable 618
        public static string FromString() { return Of(new Material("Shader \"Old\" {}").shader); }
#pragma warning restore 618

        public static bool SetPass(Material material, int pass) { return material.SetPass(pass); }

        public static string MaterialTags(Shader shader)
        {
            Material material = new Material(shader);
            material.SetOverrideTag("RenderType", "ScriptOpaque");
            material.SetShaderPassEnabled("ShadowCaster", false);
            return material.GetTag("RenderType", false) + " " + material.GetTag("NoSuchTag", true, "fallback") + " "
                   + material.GetShaderPassEnabled("ShadowCaster") + " " + material.GetShaderPassEnabled("Always");
        }
    }
}
