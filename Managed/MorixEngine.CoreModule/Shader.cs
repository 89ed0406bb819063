using System;
using System.Runtime.CompilerServices;
using Generic = System.Collections.Generic;

namespace MorixEngine
{
    // When a shader's draws may not be batched.
    internal enum DisableBatchingType
    {
        False = 0,
        True = 1,
        WhenLODFading = 2
    }

    // A shader asset, and the state every shader draws with: global keywords, global property
    // values, the global level-of-detail cap and render pipeline. Property names are ids
    // (PropertyToID); a global vector or matrix under a built-in name is the graphics device's
    // own value.
    public sealed class Shader : Object
    {
        Shader() {}

        // The shader listed under the name, or null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader Find(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Shader FindBuiltin(string name);

        // False while the shader draws with the error shader in its place.
        public extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The shader's own level-of-detail cap (-1: the global one).
        public extern int maximumLOD
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int globalMaximumLOD
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The "RenderPipeline" tag value sub-shaders must have to be chosen; empty: none.
        public static extern string globalRenderPipeline
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int renderQueue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern DisableBatchingType disableBatching { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsKeywordEnabled(string keyword);

        public static void SetGlobalFloat(string name, float value) { SetGlobalFloatImpl(PropertyToID(name), value); }
        public static void SetGlobalFloat(int nameID, float value) { SetGlobalFloatImpl(nameID, value); }
        public static void SetGlobalInt(string name, int value) { SetGlobalIntImpl(PropertyToID(name), value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalIntImpl(nameID, value); }
        public static void SetGlobalVector(string name, Vector4 value) { INTERNAL_CALL_SetGlobalVectorImpl(PropertyToID(name), ref value); }
        public static void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVectorImpl(nameID, ref value); }
        public static void SetGlobalColor(string name, Color value) { INTERNAL_CALL_SetGlobalColorImpl(PropertyToID(name), ref value); }
        public static void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColorImpl(nameID, ref value); }
        public static void SetGlobalMatrix(string name, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrixImpl(PropertyToID(name), ref value); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrixImpl(nameID, ref value); }
        public static void SetGlobalTexture(string name, Texture value) { SetGlobalTextureImpl(PropertyToID(name), value); }
        public static void SetGlobalTexture(int nameID, Texture value) { SetGlobalTextureImpl(nameID, value); }
        public static void SetGlobalBuffer(string name, ComputeBuffer buffer) { SetGlobalBuffer(PropertyToID(name), buffer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalBuffer(int nameID, ComputeBuffer buffer);

        public static void SetGlobalFloatArray(string name, float[] values) { SetGlobalFloatArray(PropertyToID(name), values); }
        public static void SetGlobalFloatArray(int nameID, float[] values) { SetGlobalFloatArrayImpl(nameID, Required(values), values.Length); }
        public static void SetGlobalFloatArray(string name, Generic.List<float> values) { SetGlobalFloatArray(PropertyToID(name), values); }
        public static void SetGlobalFloatArray(int nameID, Generic.List<float> values)
        {
            SetGlobalFloatArrayImpl(nameID, ItemsOf(values), values.Count);
        }
        public static void SetGlobalVectorArray(string name, Vector4[] values) { SetGlobalVectorArray(PropertyToID(name), values); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values) { SetGlobalVectorArrayImpl(nameID, Required(values), values.Length); }
        public static void SetGlobalVectorArray(string name, Generic.List<Vector4> values) { SetGlobalVectorArray(PropertyToID(name), values); }
        public static void SetGlobalVectorArray(int nameID, Generic.List<Vector4> values)
        {
            SetGlobalVectorArrayImpl(nameID, ItemsOf(values), values.Count);
        }
        public static void SetGlobalMatrixArray(string name, Matrix4x4[] values) { SetGlobalMatrixArray(PropertyToID(name), values); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values) { SetGlobalMatrixArrayImpl(nameID, Required(values), values.Length); }
        public static void SetGlobalMatrixArray(string name, Generic.List<Matrix4x4> values) { SetGlobalMatrixArray(PropertyToID(name), values); }
        public static void SetGlobalMatrixArray(int nameID, Generic.List<Matrix4x4> values)
        {
            SetGlobalMatrixArrayImpl(nameID, ItemsOf(values), values.Count);
        }

        public static float GetGlobalFloat(string name) { return GetGlobalFloatImpl(PropertyToID(name)); }
        public static float GetGlobalFloat(int nameID) { return GetGlobalFloatImpl(nameID); }
        public static int GetGlobalInt(string name) { return GetGlobalIntImpl(PropertyToID(name)); }
        public static int GetGlobalInt(int nameID) { return GetGlobalIntImpl(nameID); }
        public static Vector4 GetGlobalVector(string name) { return GetGlobalVector(PropertyToID(name)); }
        public static Vector4 GetGlobalVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetGlobalVectorImpl(nameID, out value);
            return value;
        }
        public static Color GetGlobalColor(string name) { return GetGlobalColor(PropertyToID(name)); }
        public static Color GetGlobalColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetGlobalColorImpl(nameID, out value);
            return value;
        }
        public static Matrix4x4 GetGlobalMatrix(string name) { return GetGlobalMatrix(PropertyToID(name)); }
        public static Matrix4x4 GetGlobalMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetGlobalMatrixImpl(nameID, out value);
            return value;
        }
        public static Texture GetGlobalTexture(string name) { return GetGlobalTextureImpl(PropertyToID(name)); }
        public static Texture GetGlobalTexture(int nameID) { return GetGlobalTextureImpl(nameID); }

        public static float[] GetGlobalFloatArray(string name) { return GetGlobalFloatArrayImpl(PropertyToID(name)); }
        public static float[] GetGlobalFloatArray(int nameID) { return GetGlobalFloatArrayImpl(nameID); }
        public static void GetGlobalFloatArray(string name, Generic.List<float> values) { GetGlobalFloatArray(PropertyToID(name), values); }
        public static void GetGlobalFloatArray(int nameID, Generic.List<float> values) { GetGlobalFloatArrayImplList(nameID, Required(values)); }
        public static Vector4[] GetGlobalVectorArray(string name) { return GetGlobalVectorArrayImpl(PropertyToID(name)); }
        public static Vector4[] GetGlobalVectorArray(int nameID) { return GetGlobalVectorArrayImpl(nameID); }
        public static void GetGlobalVectorArray(string name, Generic.List<Vector4> values) { GetGlobalVectorArray(PropertyToID(name), values); }
        public static void GetGlobalVectorArray(int nameID, Generic.List<Vector4> values) { GetGlobalVectorArrayImplList(nameID, Required(values)); }
        public static Matrix4x4[] GetGlobalMatrixArray(string name) { return GetGlobalMatrixArrayImpl(PropertyToID(name)); }
        public static Matrix4x4[] GetGlobalMatrixArray(int nameID) { return GetGlobalMatrixArrayImpl(nameID); }
        public static void GetGlobalMatrixArray(string name, Generic.List<Matrix4x4> values) { GetGlobalMatrixArray(PropertyToID(name), values); }
        public static void GetGlobalMatrixArray(int nameID, Generic.List<Matrix4x4> values) { GetGlobalMatrixArrayImplList(nameID, Required(values)); }

        // The id shader properties are set by; the same name always gives the same id.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PropertyToID(string name);
        // Tag texts and their ids (letter case ignored); 0 is no tag.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int TagToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string IDToTag(int name);

        // Has the device prepare every variant of every loaded shader.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WarmupAllShaders();

        // The values, or ArgumentNullException("values") for none.
        internal static T Required<T>(T values) where T : class
        {
            if (values == null)
                throw new ArgumentNullException("values");
            return values;
        }

        // A list's elements as an array of exactly its count.
        internal static T[] ItemsOf<T>(Generic.List<T> values) { return Required(values).ToArray(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalFloatImpl(int nameID, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalIntImpl(int nameID, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalVectorImpl(int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalColorImpl(int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalMatrixImpl(int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalTextureImpl(int nameID, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalFloatArrayImpl(int nameID, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalVectorArrayImpl(int nameID, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalMatrixArrayImpl(int nameID, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetGlobalFloatImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetGlobalIntImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalVectorImpl(int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalColorImpl(int nameID, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalMatrixImpl(int nameID, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Texture GetGlobalTextureImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float[] GetGlobalFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Vector4[] GetGlobalVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Matrix4x4[] GetGlobalMatrixArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetGlobalFloatArrayImplList(int nameID, Generic.List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetGlobalVectorArrayImplList(int nameID, Generic.List<Vector4> values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetGlobalMatrixArrayImplList(int nameID, Generic.List<Matrix4x4> values);
    }
}
