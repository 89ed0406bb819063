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
