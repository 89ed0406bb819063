using MorixEngine;
using MorixEngine.Experimental.Rendering;
using MorixEngine.Rendering;

// In a listed scene: while the camera's game object is active the game renders through a
// pipeline of its own. The script makes the pipeline asset when it is enabled and sets it in the
// graphics settings; from then on the engine hands every frame's cameras to the asset's pipeline
// (SampleRenderPipeline). Disabling or destroying it (the next scene's load) gives the frames
// back to the engine's built-in loop.
public class SamplePipeline : MonoBehaviour
{
    SamplePipelineAsset asset;

    void OnEnable()
    {
        asset = ScriptableObject.CreateInstance<SamplePipelineAsset>();
        GraphicsSettings.renderPipelineAsset = asset;
    }

    void OnDisable()
    {
        if (GraphicsSettings.renderPipelineAsset == asset)
            GraphicsSettings.renderPipelineAsset = null;
        if (asset != null)
            Object.Destroy(asset);
        asset = null;
    }
}

public class SamplePipelineAsset : RenderPipelineAsset
{
    protected override IRenderPipeline InternalCreatePipeline() { return new SampleRenderPipeline(); }
}

// Per camera: culls, draws the first directional light's shadow casters into a shadow map of its
// own (one split over the light's culled view), then clears the camera's target to its background
// colour and draws the opaque renderers' "ForwardBase" passes lit by that light, the flat ambient
// and the shadow map, as the sample's lit shader reads them.
public sealed class SampleRenderPipeline : RenderPipeline
{
    const int kShadowMapSize = 2048;
    // The casters move away from the light by this much clip depth (the light's projection is
    // orthographic, clip w 1): the ground does not shadow itself. On a device whose depth runs
    // from 1 at the near plane to 0 at the far one (clip depth 0 .. 1), away is down and half as
    // much clip depth is the same distance.
    const float kCasterDepthBias = 0.004f;

    static readonly int s_ShadowMap = Shader.PropertyToID("_SamplePipelineShadowMap");

    bool m_Drawn;

    public override void Render(ScriptableRenderContext context, Camera[] cameras)
    {
        base.Render(context, cameras);
        foreach (Camera camera in cameras)
        {
            bool shadowed;
            if (!RenderCamera(context, camera, out shadowed) || m_Drawn)
                continue;
            // Once per pipeline: the game's test finds it in the log of the scene that sets it.
            m_Drawn = true;
            Debug.Log("SampleGame: the game's render pipeline drew its first camera (shadow map: " + (shadowed ? "yes" : "no") + ")");
        }
    }

    static bool RenderCamera(ScriptableRenderContext context, Camera camera, out bool shadowed)
    {
        shadowed = false;
        CullResults cull;
        if (!CullResults.Cull(camera, context, out cull))
            return false;

        int lightIndex = -1;
        for (int i = 0; i < cull.visibleLights.Count; ++i)
        {
            if (cull.visibleLights[i].lightType == LightType.Directional)
            {
                lightIndex = i;
                break;
            }
        }

        CommandBuffer buffer = new CommandBuffer();
        Vector4 lightDirection = new Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        Vector4 lightColor = new Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        Matrix4x4 worldToShadow = Matrix4x4.identity;
        float shadowStrength = 0.0f;
        if (lightIndex >= 0)
        {
            VisibleLight visible = cull.visibleLights[lightIndex];
            Vector4 forward = visible.localToWorld.GetColumn(2);
            lightDirection = new Vector4(-forward.x, -forward.y, -forward.z, 0.0f);
            Light light = visible.light;
            lightColor = LightColorOf(visible);
            Matrix4x4 view, projection;
            ShadowSplitData split;
            Bounds casters;
            if (light != null && light.shadows != LightShadows.None && cull.GetShadowCasterBounds(lightIndex, out casters) &&
                cull.ComputeDirectionalShadowMatricesAndCullingPrimitives(lightIndex, 0, 1, new Vector3(1.0f, 0.0f, 0.0f), kShadowMapSize,
                                                                          light.shadowNearPlane, out view, out projection, out split))
            {
                shadowed = true;
                shadowStrength = light.shadowStrength;
                buffer.GetTemporaryRT(s_ShadowMap, kShadowMapSize, kShadowMapSize, 24, FilterMode.Bilinear, RenderTextureFormat.Shadowmap);
                buffer.SetRenderTarget(new RenderTargetIdentifier(s_ShadowMap));
                buffer.ClearRenderTarget(true, false, new Color(0.0f, 0.0f, 0.0f, 0.0f));
                buffer.SetViewProjectionMatrices(view, projection);
                buffer.SetGlobalVector("_WorldSpaceLightPos0", lightDirection);
                bool reversed = SystemInfo.usesReversedZBuffer;
                buffer.SetGlobalVector("morix_LightShadowBias", new Vector4(reversed ? -0.5f * kCasterDepthBias : kCasterDepthBias, 0.0f, 0.0f, 0.0f));
                context.ExecuteCommandBuffer(buffer);
                buffer.Clear();
                DrawShadowsSettings shadows = new DrawShadowsSettings(cull, lightIndex);
                shadows.splitData = split;
                context.DrawShadows(ref shadows);
                context.Submit();
                // Clip space (-1 to 1 on every axis) to the map's texture coordinates and depth, the
                // depth as the map holds it: from 0 at the near plane, or from 1 where it is reversed.
                Matrix4x4 toTexture = Matrix4x4.identity;
                toTexture.m00 = 0.5f; toTexture.m11 = 0.5f; toTexture.m22 = reversed ? -0.5f : 0.5f;
                toTexture.m03 = 0.5f; toTexture.m13 = 0.5f; toTexture.m23 = 0.5f;
                worldToShadow = toTexture * projection * view;
            }
        }

        context.SetupCameraProperties(camera);
        buffer.ClearRenderTarget(true, true, camera.backgroundColor);
        buffer.SetGlobalVector("_WorldSpaceLightPos0", lightDirection);
        buffer.SetGlobalVector("_LightColor0", lightColor);
        SetFlatAmbient(buffer);
        if (shadowed)
        {
            buffer.SetGlobalMatrix("morix_WorldToShadow0", worldToShadow);
            buffer.SetGlobalTexture("_ShadowMapTexture", new RenderTargetIdentifier(s_ShadowMap));
            buffer.SetGlobalVector("_LightShadowData", new Vector4(1.0f - shadowStrength, 0.0f, 0.0f, 0.0f));
        }
        context.ExecuteCommandBuffer(buffer);
        buffer.Clear();

        DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("ForwardBase"));
        settings.sorting.flags = SortFlags.CommonOpaque;
        FilterRenderersSettings filter = new FilterRenderersSettings(true);
        filter.renderQueueRange = RenderQueueRange.opaque;
        context.DrawRenderers(cull, ref settings, filter);
        if (shadowed)
        {
            buffer.ReleaseTemporaryRT(s_ShadowMap);
            context.ExecuteCommandBuffer(buffer);
        }
        // The receivers' shadowed variant is chosen while the context plays.
        if (shadowed)
            Shader.EnableKeyword("SHADOWS_DEPTH");
        context.Submit();
        if (shadowed)
            Shader.DisableKeyword("SHADOWS_DEPTH");
        buffer.Release();
        return true;
    }

    // The flat ambient as the constant terms of the lighting harmonics, which hold linear
    // values in either colour space.
    static void SetFlatAmbient(CommandBuffer buffer)
    {
        Color given = RenderSettings.ambientLight;
        Color ambient = new Color(ToLinear(given.r), ToLinear(given.g), ToLinear(given.b), given.a);
        buffer.SetGlobalVector("morix_SHAr", new Vector4(0.0f, 0.0f, 0.0f, ambient.r));
        buffer.SetGlobalVector("morix_SHAg", new Vector4(0.0f, 0.0f, 0.0f, ambient.g));
        buffer.SetGlobalVector("morix_SHAb", new Vector4(0.0f, 0.0f, 0.0f, ambient.b));
        buffer.SetGlobalVector("morix_SHBr", new Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        buffer.SetGlobalVector("morix_SHBg", new Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        buffer.SetGlobalVector("morix_SHBb", new Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        buffer.SetGlobalVector("morix_SHC", new Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    }

    // The cull's final colour is linear; a game of the gamma colour space lights with the light's
    // own colour times its intensity.
    static Vector4 LightColorOf(VisibleLight visible)
    {
        Light light = visible.light;
        Color color = visible.finalColor;
        if (light != null && QualitySettings.activeColorSpace != ColorSpace.Linear)
        {
            Color own = light.color;
            float intensity = light.intensity;
            color = new Color(own.r * intensity, own.g * intensity, own.b * intensity, own.a);
        }
        return new Vector4(color.r, color.g, color.b, color.a);
    }

    static float ToLinear(float value)
    {
        return value <= 0.04045f ? value / 12.92f : (float)System.Math.Pow((value + 0.055) / 1.055, 2.4);
    }
}
