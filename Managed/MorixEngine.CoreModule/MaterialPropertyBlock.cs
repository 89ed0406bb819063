using System;
using System.Runtime.CompilerServices;
using Generic = System.Collections.Generic;

namespace MorixEngine
{
    // Shader property values a renderer draws with on top of its materials. The block owns a
    // native property store until it is finalized.
    public sealed class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        ~MaterialPropertyBlock() { DestroyBlock(); }

        // True while the block holds no values.
        public extern bool isEmpty { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Empties the block, keeping its memory.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        public void SetFloat(string name, float value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public void SetInt(string name, int value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetInt(int nameID, int value) { SetFloatImpl(nameID, value); }
        public void SetVector(string name, Vector4 value) { SetVector(Shader.PropertyToID(name), value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, nameID, ref value); }
        public void SetColor(string name, Color value) { SetColor(Shader.PropertyToID(name), value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, ref value); }
        public void SetMatrix(string name, Matrix4x4 value) { SetMatrix(Shader.PropertyToID(name), value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, nameID, ref value); }
        public void SetTexture(string name, Texture value) { SetTextureImpl(Shader.PropertyToID(name), value); }
        public void SetTexture(int nameID, Texture value) { SetTextureImpl(nameID, value); }
        public void SetBuffer(string name, ComputeBuffer value) { SetBufferImpl(Shader.PropertyToID(name), value); }
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }

        public float GetFloat(string name) { return GetFloatImpl(Shader.PropertyToID(name)); }
        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public int GetInt(string name) { return (int)GetFloatImpl(Shader.PropertyToID(name)); }
        public int GetInt(int nameID) { return (int)GetFloatImpl(nameID); }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetVectorImpl(this, nameID, out value);
            return value;
        }
        public Color GetColor(string name) { return GetColor(Shader.PropertyToID(name)); }
        public Color GetColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetColorImpl(this, nameID, out value);
            return value;
        }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetMatrixImpl(this, nameID, out value);
            return value;
        }

        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, Shader.Required(values), values.Length); }
        public void SetFloatArray(int nameID, Generic.List<float> values) { SetFloatArrayImpl(nameID, Shader.Required(values).ToArray(), values.Count); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, Shader.Required(values), values.Length); }
        public void SetVectorArray(int nameID, Generic.List<Vector4> values) { SetVectorArrayImpl(nameID, Shader.Required(values).ToArray(), values.Count); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, Shader.Required(values), values.Length); }
        public void SetMatrixArray(int nameID, Generic.List<Matrix4x4> values) { SetMatrixArrayImpl(nameID, Shader.Required(values).ToArray(), values.Count); }

        public float[] GetFloatArray(string name) { return GetFloatArrayImpl(Shader.PropertyToID(name)); }
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public void GetFloatArray(int nameID, Generic.List<float> values) { GetFloatArrayImplList(nameID, Shader.Required(values)); }
        public Vector4[] GetVectorArray(string name) { return GetVectorArrayImpl(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public void GetVectorArray(int nameID, Generic.List<Vector4> values) { GetVectorArrayImplList(nameID, Shader.Required(values)); }
        public Matrix4x4[] GetMatrixArray(string name) { return GetMatrixArrayImpl(Shader.PropertyToID(name)); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetMatrixArray(int nameID, Generic.List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, Shader.Required(values)); }
        public Texture GetTexture(string name) { return GetTextureImpl(Shader.PropertyToID(name)); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitBlock();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyBlock();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatImpl(int nameID, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVectorImpl(MaterialPropertyBlock self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColorImpl(MaterialPropertyBlock self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrixImpl(MaterialPropertyBlock self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTextureImpl(int nameID, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBufferImpl(int nameID, ComputeBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetVectorImpl(MaterialPropertyBlock self, int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetColorImpl(MaterialPropertyBlock self, int nameID, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrixImpl(MaterialPropertyBlock self, int nameID, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatArrayImpl(int nameID, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVectorArrayImpl(int nameID, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float[] GetFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Vector4[] GetVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Matrix4x4[] GetMatrixArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetFloatArrayImplList(int nameID, Generic.List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVectorArrayImplList(int nameID, Generic.List<Vector4> values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetMatrixArrayImplList(int nameID, Generic.List<Matrix4x4> values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture GetTextureImpl(int nameID);
    }
}
