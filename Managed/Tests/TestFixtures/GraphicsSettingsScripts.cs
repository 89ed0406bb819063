using System.Globalization;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts reading and changing the graphics settings.
    public static class GraphicsSettingsScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        public static void SetSort(int mode, float x, float y, float z)
        {
            GraphicsSettings.transparencySortMode = (TransparencySortMode)mode;
            GraphicsSettings.transparencySortAxis = new Vector3(x, y, z);
        }

        public static string Sort()
        {
            Vector3 axis = GraphicsSettings.transparencySortAxis;
            return GraphicsSettings.transparencySortMode + " " + F(axis.x) + " " + F(axis.y) + " " + F(axis.z);
        }

        public static string SetLightFlags(int linear, int temperature)
        {
            GraphicsSettings.lightsUseLinearIntensity = linear != 0;
            GraphicsSettings.lightsUseColorTemperature = temperature != 0;
            return GraphicsSettings.lightsUseLinearIntensity + " " + GraphicsSettings.lightsUseColorTemperature;
        }

        public static string ShaderMode(int type)
        {
            return GraphicsSettings.GetShaderMode((BuiltinShaderType)type).ToString();
        }

        public static void SetShaderMode(int type, int mode)
        {
            GraphicsSettings.SetShaderMode((BuiltinShaderType)type, (BuiltinShaderMode)mode);
        }

        // "same", "other" or "null" after the shader was set for the type.
        public static string SetCustomShader(int type, Shader shader)
        {
            GraphicsSettings.SetCustomShader((BuiltinShaderType)type, shader);
            Shader read = GraphicsSettings.GetCustomShader((BuiltinShaderType)type);
            return read == null ? "null" : read == shader ? "same" : "other";
        }

        public static string PipelineAndManager()
        {
            GraphicsSettings.renderPipelineAsset = null;
            System.Reflection.MethodInfo method = typeof(GraphicsSettings).GetMethod("GetGraphicsSettings",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            object manager = method.Invoke(null, null);
            return (GraphicsSettings.renderPipelineAsset == null ? "null" : "asset") + " " + (manager == null ? "null" : manager.GetType().Name);
        }

        public static string HasDefine(int tier, int define)
        {
            return GraphicsSettings.HasShaderDefine((GraphicsTier)tier, define).ToString();
        }
    }
}
