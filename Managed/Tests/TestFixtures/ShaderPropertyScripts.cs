using MorixEngine;
using Generic = System.Collections.Generic;

namespace Morix.Tests
{
    // Lists the shader property getters fill, with items arrays of a chosen length.
    public static class ShaderPropertyScripts
    {
        public static Generic.List<float> FloatList(int capacity) { return new Generic.List<float>(capacity); }
        public static Generic.List<Vector4> VectorList(int capacity) { return new Generic.List<Vector4>(capacity); }
        public static Generic.List<Color> ColorList(int capacity) { return new Generic.List<Color>(capacity); }
        public static Generic.List<Matrix4x4> MatrixList(int capacity) { return new Generic.List<Matrix4x4>(capacity); }
    }
}
