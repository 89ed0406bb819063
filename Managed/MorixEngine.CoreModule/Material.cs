using System;
using System.Runtime.CompilerServices;
using Generic = System.Collections.Generic;

namespace MorixEngine
{
    // How a material takes part in global illumination.
    [Flags]
    public enum MaterialGlobalIlluminationFlags
    {
        None = 0,
        RealtimeEmissive = 1,
        BakedEmissive = 2,
        EmissiveIsBlack = 4,
        AnyEmissive = RealtimeEmissive | BakedEmissive
    }

    // A shader bound to property values, keywords and settings. Property names are ids
    // (Shader.PropertyToID). Values set here last until the material is built again from its
    // saved state, except where the shader declares the property.
    public class Material : NamedObject
    {
        [Obsolete("Creating materials from shader source string is no longer supported. Use Shader assets instead.")]
        public Material(string contents) { Internal_CreateWithString(this, contents); }
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        // A copy of the source's shader, properties and settings.
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }

        // The shader, or the error shader when the material has none.
        public extern Shader shader
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Color color { get { return GetColor("_Color"); } set { SetColor("_Color", value); } }
        public Texture mainTexture { get { return GetTexture("_MainTex"); } set { SetTexture("_MainTex", value); } }
        public Vector2 mainTextureOffset { get { return GetTextureOffset("_MainTex"); } set { SetTextureOffset("_MainTex", value); } }
        public Vector2 mainTextureScale { get { return GetTextureScale("_MainTex"); } set { SetTextureScale("_MainTex", value); } }
        public extern int passCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The shader's queue unless set (-1 gives it back).
        public extern int renderQueue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The enabled keywords, sorted.
        public extern string[] shaderKeywords
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern MaterialGlobalIlluminationFlags globalIlluminationFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enableInstancing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool doubleSidedGI
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetPassName(int pass);
        // The pass's index in the active sub-shader, -1 when none has the name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int FindPass(string passName);
        // Sets the pass for immediate drawing (GL, Graphics.DrawMeshNow); false when it cannot.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetPass(int pass);

        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetOverrideTag(string tag, string val);
        // Passes are named by their "LightMode" tag.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetShaderPassEnabled(string passName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetShaderPassEnabled(string passName, bool enabled);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsKeywordEnabled(string keyword);

        public bool HasProperty(string propertyName) { return HasProperty(Shader.PropertyToID(propertyName)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasProperty(int nameID);

        public void SetFloat(string name, float value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public void SetInt(string name, int value) { SetIntImpl(Shader.PropertyToID(name), value); }
        public void SetInt(int nameID, int value) { SetIntImpl(nameID, value); }
        public void SetColor(string name, Color value) { INTERNAL_CALL_SetColorImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, ref value); }
        public void SetVector(string name, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, nameID, ref value); }
        public void SetMatrix(string name, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, nameID, ref value); }
        public void SetTexture(string name, Texture value) { SetTextureImpl(Shader.PropertyToID(name), value); }
        public void SetTexture(int nameID, Texture value) { SetTextureImpl(nameID, value); }
        public void SetBuffer(string name, ComputeBuffer value) { SetBufferImpl(Shader.PropertyToID(name), value); }
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }
        public void SetTextureOffset(string name, Vector2 value) { INTERNAL_CALL_SetTextureOffsetImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetTextureOffset(int nameID, Vector2 value) { INTERNAL_CALL_SetTextureOffsetImpl(this, nameID, ref value); }
        public void SetTextureScale(string name, Vector2 value) { INTERNAL_CALL_SetTextureScaleImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetTextureScale(int nameID, Vector2 value) { INTERNAL_CALL_SetTextureScaleImpl(this, nameID, ref value); }

        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, Shader.Required(values), values.Length); }
        public void SetFloatArray(string name, Generic.List<float> values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, Generic.List<float> values) { SetFloatArrayImpl(nameID, Shader.ItemsOf(values), values.Count); }
        public void SetColorArray(string name, Color[] values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(int nameID, Color[] values) { SetColorArrayImpl(nameID, Shader.Required(values), values.Length); }
        public void SetColorArray(string name, Generic.List<Color> values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(int nameID, Generic.List<Color> values) { SetColorArrayImpl(nameID, Shader.ItemsOf(values), values.Count); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, Shader.Required(values), values.Length); }
        public void SetVectorArray(string name, Generic.List<Vector4> values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, Generic.List<Vector4> values) { SetVectorArrayImpl(nameID, Shader.ItemsOf(values), values.Count); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, Shader.Required(values), values.Length); }
        public void SetMatrixArray(string name, Generic.List<Matrix4x4> values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, Generic.List<Matrix4x4> values) { SetMatrixArrayImpl(nameID, Shader.ItemsOf(values), values.Count); }

        public float GetFloat(string name) { return GetFloatImpl(Shader.PropertyToID(name)); }
        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public int GetInt(string name) { return GetIntImpl(Shader.PropertyToID(name)); }
        public int GetInt(int nameID) { return GetIntImpl(nameID); }
        public Color GetColor(string name) { return GetColor(Shader.PropertyToID(name)); }
        public Color GetColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetColorImpl(this, nameID, out value);
            return value;
        }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetVectorImpl(this, nameID, out value);
            return value;
        }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetMatrixImpl(this, nameID, out value);
            return value;
        }
        public Texture GetTexture(string name) { return GetTextureImpl(Shader.PropertyToID(name)); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }
        public Vector2 GetTextureOffset(string name) { return GetTextureOffset(Shader.PropertyToID(name)); }
        public Vector2 GetTextureOffset(int nameID)
        {
            Vector4 scaleAndOffset = GetTextureScaleAndOffset(nameID);
            return new Vector2(scaleAndOffset.z, scaleAndOffset.w);
        }
        public Vector2 GetTextureScale(string name) { return GetTextureScale(Shader.PropertyToID(name)); }
        public Vector2 GetTextureScale(int nameID)
        {
            Vector4 scaleAndOffset = GetTextureScaleAndOffset(nameID);
            return new Vector2(scaleAndOffset.x, scaleAndOffset.y);
        }

        public float[] GetFloatArray(string name) { return GetFloatArrayImpl(Shader.PropertyToID(name)); }
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public void GetFloatArray(string name, Generic.List<float> values) { GetFloatArray(Shader.PropertyToID(name), values); }
        public void GetFloatArray(int nameID, Generic.List<float> values) { GetFloatArrayImplList(nameID, Shader.Required(values)); }
        public Color[] GetColorArray(string name) { return GetColorArrayImpl(Shader.PropertyToID(name)); }
        public Color[] GetColorArray(int nameID) { return GetColorArrayImpl(nameID); }
        public void GetColorArray(string name, Generic.List<Color> values) { GetColorArray(Shader.PropertyToID(name), values); }
        public void GetColorArray(int nameID, Generic.List<Color> values) { GetColorArrayImplList(nameID, Shader.Required(values)); }
        public Vector4[] GetVectorArray(string name) { return GetVectorArrayImpl(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public void GetVectorArray(string name, Generic.List<Vector4> values) { GetVectorArray(Shader.PropertyToID(name), values); }
        public void GetVectorArray(int nameID, Generic.List<Vector4> values) { GetVectorArrayImplList(nameID, Shader.Required(values)); }
        public Matrix4x4[] GetMatrixArray(string name) { return GetMatrixArrayImpl(Shader.PropertyToID(name)); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetMatrixArray(string name, Generic.List<Matrix4x4> values) { GetMatrixArray(Shader.PropertyToID(name), values); }
        public void GetMatrixArray(int nameID, Generic.List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, Shader.Required(values)); }

        // Floats and vectors (colours too) blended from start's towards end's, t in [0, 1].
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Lerp(Material start, Material end, float t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyPropertiesFromMaterial(Material mat);

        Vector4 GetTextureScaleAndOffset(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetTextureScaleAndOffsetImpl(this, nameID, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithString(Material self, string contents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithShader(Material self, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithMaterial(Material self, Material source);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatImpl(int nameID, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntImpl(int nameID, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColorImpl(Material self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVectorImpl(Material self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrixImpl(Material self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTextureImpl(int nameID, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBufferImpl(int nameID, ComputeBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatArrayImpl(int nameID, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVectorArrayImpl(int nameID, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetColorArrayImpl(int nameID, Color[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetColorImpl(Material self, int nameID, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetVectorImpl(Material self, int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrixImpl(Material self, int nameID, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture GetTextureImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTextureScaleAndOffsetImpl(Material self, int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTextureScaleImpl(Material self, int nameID, ref Vector2 scale);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTextureOffsetImpl(Material self, int nameID, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float[] GetFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Vector4[] GetVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Color[] GetColorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Matrix4x4[] GetMatrixArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetFloatArrayImplList(int nameID, Generic.List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVectorArrayImplList(int nameID, Generic.List<Vector4> values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetColorArrayImplList(int nameID, Generic.List<Color> values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetMatrixArrayImplList(int nameID, Generic.List<Matrix4x4> values);
    }
}
