using System;
using System.Reflection;
using System.Runtime.InteropServices;
using MorixEngine;
using MorixEngine.Experimental.Rendering;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // The tests' pipeline: per camera it culls, sets the camera up, clears through a command
    // buffer, draws the opaque and then the transparent renderers of its pass name, optionally
    // inside a render pass on a transient attachment, and submits.
    public sealed class TestRenderPipeline : RenderPipeline
    {
        readonly TestPipelineAsset m_Asset;
        CullResults m_KeptCull;
        object m_LightItems;
        public TestRenderPipeline(TestPipelineAsset asset) { m_Asset = asset; }

        static object Field(object list, string name)
        {
            return list.GetType().GetField(name, BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        // What script code sees of a cull: per list its count and version, each visible light as
        // type:range:light name (sorted), and whether the light list kept its item array.
        string DescribeLists(CullResults cull)
        {
            System.Collections.Generic.List<string> lights = new System.Collections.Generic.List<string>();
            foreach (VisibleLight light in cull.visibleLights)
                lights.Add((int)light.lightType + ":" + light.range.ToString("0.0", System.Globalization.CultureInfo.InvariantCulture) + ":" +
                           (light.light != null ? light.light.name : "none"));
            lights.Sort(string.CompareOrdinal);
            object items = Field(cull.visibleLights, "_items");
            string kept = m_LightItems == null ? "new" : object.ReferenceEquals(items, m_LightItems) ? "kept" : "replaced";
            m_LightItems = items;
            return "lights " + cull.visibleLights.Count + " v" + Field(cull.visibleLights, "_version") + " [" + string.Join(" ", lights.ToArray()) + "] " +
                   kept + " offscreen " + cull.visibleOffscreenVertexLights.Count + " v" + Field(cull.visibleOffscreenVertexLights, "_version") +
                   " probes " + cull.visibleReflectionProbes.Count + " v" + Field(cull.visibleReflectionProbes, "_version");
        }

        public override void Render(ScriptableRenderContext context, Camera[] cameras)
        {
            base.Render(context, cameras);
            foreach (Camera camera in cameras)
            {
                CullResults cull;
                if (m_Asset.reportLists)
                {
                    // One results value kept across frames, so that its lists are filled again.
                    ScriptableCullingParameters parameters;
                    if (!CullResults.GetCullingParameters(camera, out parameters))
                        continue;
                    CullResults.Cull(ref parameters, context, ref m_KeptCull);
                    cull = m_KeptCull;
                    m_Asset.log += DescribeLists(cull) + ";";
                }
                else if (!CullResults.Cull(camera, context, out cull))
                {
                    m_Asset.log += "cull refused;";
                    continue;
                }
                context.SetupCameraProperties(camera);
                CommandBuffer clear = new CommandBuffer();
                clear.ClearRenderTarget(true, true, m_Asset.clearColor);
                clear.SetGlobalFloat("_TestPipelineFloat", 0.75f);
                context.ExecuteCommandBuffer(clear);
                clear.Release();

                DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName(m_Asset.passName));
                settings.sorting.flags = SortFlags.CommonOpaque;
                FilterRenderersSettings filter = new FilterRenderersSettings(true);
                filter.renderQueueRange = RenderQueueRange.opaque;
                if (m_Asset.additiveOpaque)
                {
                    // The opaque renderers added onto the clear through a state block.
                    RenderStateBlock block = new RenderStateBlock(RenderStateMask.Blend);
                    BlendState blend = BlendState.Default;
                    blend.blendState0 = new RenderTargetBlendState(ColorWriteMask.All, BlendMode.One, BlendMode.One, BlendMode.One, BlendMode.One);
                    block.blendState = blend;
                    context.DrawRenderers(cull, ref settings, filter, block);
                }
                else
                    context.DrawRenderers(cull, ref settings, filter);
                settings.sorting.flags = SortFlags.CommonTransparent;
                filter.renderQueueRange = RenderQueueRange.transparent;
                context.DrawRenderers(cull, ref settings, filter);

                if (m_Asset.transientPass)
                {
                    // A pass of its own on a transient surface that nothing stores: the back
                    // buffer keeps what the draws left.
                    RenderPassAttachment scratch = new RenderPassAttachment(RenderTextureFormat.ARGB32);
                    scratch.Clear(new Color(1.0f, 0.0f, 1.0f, 1.0f));
                    using (RenderPass pass = new RenderPass(context, camera.pixelWidth, camera.pixelHeight, 1, new[] { scratch }))
                    using (new RenderPass.SubPass(pass, new[] { scratch }, null))
                    {
                    }
                    m_Asset.log += "pass;";
                    context.Submit();
                    MorixEngine.Object.DestroyImmediate(scratch, false);
                }
                context.Submit();
                m_Asset.log += "rendered " + camera.name + ";";
            }
        }
    }

    // Not a scriptable object: the tests hand it to the managed entry themselves.
    public sealed class TestPipelineAsset : IRenderPipelineAsset
    {
        public string passName = "SRPDEFAULTUNLIT";
        public Color clearColor;
        public bool transientPass;
        public bool reportLists;
        public bool additiveOpaque;
        public string log = "";
        public int created;
        public void DestroyCreatedInstances() {}
        public IRenderPipeline CreatePipeline()
        {
            ++created;
            return new TestRenderPipeline(this);
        }
    }

    public static class ScriptablePipelineScripts
    {
        static TestPipelineAsset s_Current;

        public static void UseAsset(string passName, float r, float g, float b, bool transientPass)
        {
            s_Current = new TestPipelineAsset();
            s_Current.passName = passName;
            s_Current.clearColor = new Color(r, g, b, 1.0f);
            s_Current.transientPass = transientPass;
        }
        public static object Current() { return s_Current; }
        public static void ReportLists() { s_Current.reportLists = true; }
        public static void AdditiveOpaque() { s_Current.additiveOpaque = true; }
        public static string Log() { return s_Current != null ? s_Current.log + " created " + s_Current.created : "none"; }

        static ScriptableRenderContext ContextAt(long address)
        {
            return (ScriptableRenderContext)typeof(ScriptableRenderContext)
                .GetConstructor(BindingFlags.NonPublic | BindingFlags.Instance, null, new[] { typeof(IntPtr) }, null)
                .Invoke(new object[] { new IntPtr(address) });
        }

        // What each refused call came to, one line each, against the context at the address.
        public static string Refusals(long address, Camera destroyedCamera)
        {
            ScriptableRenderContext context = ContextAt(address);
            ScriptableRenderContext stale = ContextAt(address + 64);
            CullResults none = new CullResults();
            DrawRendererSettings settings = new DrawRendererSettings();
            FilterRenderersSettings filter = new FilterRenderersSettings(true);
            RenderStateMapping[] two = new RenderStateMapping[2];
            System.Collections.Generic.List<string> lines = new System.Collections.Generic.List<string>();
            lines.Add(Outcome.Of(() => context.SetupCameraProperties(destroyedCamera)));
            lines.Add(Outcome.Of(() => context.SetupCameraProperties(null)));
            lines.Add(Outcome.Of(() => context.DrawSkybox(null)));
            lines.Add(Outcome.Of(() => context.ExecuteCommandBuffer(null)));
            lines.Add(Outcome.Of(() => stale.Submit()));
            lines.Add(Outcome.Of(() => StateMap(context, none, settings, filter, two, 3)));
            lines.Add(Outcome.Of(() => StateMap(context, none, settings, filter, two, -1)));
            lines.Add(Outcome.Of(() => new RenderPass(stale, 8, 8, 1, new RenderPassAttachment[0])));
            return string.Join("\n", lines.ToArray());
        }

        // The state-map call with any count, as a script could make it.
        static void StateMap(ScriptableRenderContext context, CullResults results, DrawRendererSettings settings, FilterRenderersSettings filter,
                             RenderStateMapping[] map, int count)
        {
            MethodInfo method = typeof(ScriptableRenderContext).GetMethod("INTERNAL_CALL_DrawRenderers_StateMap_Internal",
                                                                          BindingFlags.NonPublic | BindingFlags.Static);
            object[] arguments = { context, results, settings, filter, map, count };
            method.Invoke(null, arguments);
        }

        // Recorded against the live context: a draw (its results not a live cull's: refused at
        // playback), a state-map draw of two entries, a shadow draw, a buffer and a skybox.
        public static void RecordEach(long address, Camera camera)
        {
            ScriptableRenderContext context = ContextAt(address);
            CullResults none = new CullResults();
            DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("Always"));
            FilterRenderersSettings filter = new FilterRenderersSettings(true);
            context.DrawRenderers(none, ref settings, filter);
            context.DrawRenderers(none, ref settings, filter, new System.Collections.Generic.List<RenderStateMapping> { new RenderStateMapping(), new RenderStateMapping() });
            DrawShadowsSettings shadows = new DrawShadowsSettings(none, 2);
            context.DrawShadows(ref shadows);
            CommandBuffer buffer = new CommandBuffer();
            context.ExecuteCommandBuffer(buffer);
            buffer.Release();
            context.DrawSkybox(camera);
        }

        public static string PassNames()
        {
            return new ShaderPassName("Always").GetHashCode() == new ShaderPassName("Always").GetHashCode()
                       ? "same " + Id(new ShaderPassName("Always")) + " " + Id(new ShaderPassName(null))
                       : "different";
        }
        static int Id(ShaderPassName name) { return (int)typeof(ShaderPassName).GetField("m_NameIndex", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(name); }

        public static int PassNameId(string name) { return Id(new ShaderPassName(name)); }

        public static string Lookups(int id)
        {
            return (VisibleLightWithId(id).light == null ? "null" : "light") + " " + (ProbeWithIds(id, id).probe == null ? "null" : "probe") + " " +
                   (ProbeWithIds(id, id).texture == null ? "null" : "texture");
        }
        static unsafe VisibleLight VisibleLightWithId(int id)
        {
            VisibleLight light = new VisibleLight();
            *(int*)((byte*)&light + 108) = id;
            return light;
        }
        static unsafe VisibleReflectionProbe ProbeWithIds(int probe, int texture)
        {
            VisibleReflectionProbe value = new VisibleReflectionProbe();
            *(int*)((byte*)&value + 128) = probe;
            *(int*)((byte*)&value + 132) = texture;
            return value;
        }

        // The sort settings as the binding fills them: the camera position, the 0 after it, the
        // orthographic value.
        public static unsafe string SortSettings(Camera camera)
        {
            DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("Always"));
            DrawRendererSortSettings sorting = settings.sorting;
            return sorting.cameraPosition.x + " " + sorting.cameraPosition.y + " " + sorting.cameraPosition.z + " " + (int)sorting.flags + " " +
                   (sorting.sortOrthographic ? 1 : 0);
        }

        // The Y and Z rows' diagonal elements of the sort settings' device view-projection.
        public static string SortSettingsDeviceRows(Camera camera)
        {
            DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("Always"));
            Matrix4x4 m = settings.sorting.nonJitteredVPMatrix;
            return m.m11.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + " " +
                   m.m22.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
        }

        // Field offsets and sizes of the records the engine reads in place, one "name offset" a line.
        public static string Layouts()
        {
            System.Collections.Generic.List<string> lines = new System.Collections.Generic.List<string>();
            Action<Type, string> field = (type, name) => lines.Add(type.Name + "." + name + " " + Marshal.OffsetOf(type, name).ToInt32());
            Action<Type> size = type => lines.Add(type.Name + " " + Marshal.SizeOf(type));
            size(typeof(DrawRendererSettings));
            field(typeof(DrawRendererSettings), "sorting");
            field(typeof(DrawRendererSettings), "shaderPassNames");
            field(typeof(DrawRendererSettings), "rendererConfiguration");
            field(typeof(DrawRendererSettings), "flags");
            field(typeof(DrawRendererSettings), "m_OverrideMaterialInstanceId");
            field(typeof(DrawRendererSettings), "m_OverrideMaterialPassIdx");
            size(typeof(DrawRendererSortSettings));
            field(typeof(DrawRendererSortSettings), "cameraPosition");
            field(typeof(DrawRendererSortSettings), "flags");
            field(typeof(DrawRendererSortSettings), "m_SortOrthographic");
            field(typeof(DrawRendererSortSettings), "previousVPMatrix");
            field(typeof(DrawRendererSortSettings), "nonJitteredVPMatrix");
            size(typeof(FilterRenderersSettings));
            field(typeof(FilterRenderersSettings), "m_LayerMask");
            size(typeof(DrawShadowsSettings));
            field(typeof(DrawShadowsSettings), "lightIndex");
            field(typeof(DrawShadowsSettings), "splitData");
            size(typeof(ShadowSplitData));
            field(typeof(ShadowSplitData), "cullingSphere");
            size(typeof(VisibleLight));
            field(typeof(VisibleLight), "finalColor");
            field(typeof(VisibleLight), "screenRect");
            field(typeof(VisibleLight), "localToWorld");
            field(typeof(VisibleLight), "range");
            field(typeof(VisibleLight), "spotAngle");
            field(typeof(VisibleLight), "instanceId");
            field(typeof(VisibleLight), "flags");
            size(typeof(VisibleReflectionProbe));
            field(typeof(VisibleReflectionProbe), "localToWorld");
            field(typeof(VisibleReflectionProbe), "hdr");
            field(typeof(VisibleReflectionProbe), "center");
            field(typeof(VisibleReflectionProbe), "blendDistance");
            field(typeof(VisibleReflectionProbe), "importance");
            field(typeof(VisibleReflectionProbe), "boxProjection");
            field(typeof(VisibleReflectionProbe), "instanceId");
            field(typeof(VisibleReflectionProbe), "textureId");
            size(typeof(ScriptableCullingParameters));
            field(typeof(ScriptableCullingParameters), "m_IsOrthographic");
            field(typeof(ScriptableCullingParameters), "m_CullingPlaneCount");
            field(typeof(ScriptableCullingParameters), "m_CullingMask");
            field(typeof(ScriptableCullingParameters), "m_ShadowDistance");
            field(typeof(ScriptableCullingParameters), "m_CullingFlags");
            field(typeof(ScriptableCullingParameters), "m_ReflectionProbeSortOptions");
            size(typeof(RenderStateBlock));
            foreach (string name in new[] { "m_RasterState", "m_DepthState", "m_StencilState", "m_StencilReference", "m_Mask" })
                field(typeof(RenderStateBlock), name);
            size(typeof(BlendState));
            foreach (string name in new[] { "m_BlendState1", "m_SeparateMRTBlendStates", "m_AlphaToMask" })
                field(typeof(BlendState), name);
            size(typeof(RenderTargetBlendState));
            foreach (string name in new[] { "m_SourceColorBlendMode", "m_DestinationColorBlendMode", "m_SourceAlphaBlendMode",
                                            "m_DestinationAlphaBlendMode", "m_ColorBlendOperation", "m_AlphaBlendOperation" })
                field(typeof(RenderTargetBlendState), name);
            size(typeof(RasterState));
            foreach (string name in new[] { "m_OffsetUnits", "m_OffsetFactor", "m_DepthClip" })
                field(typeof(RasterState), name);
            size(typeof(DepthState));
            field(typeof(DepthState), "m_CompareFunction");
            size(typeof(StencilState));
            foreach (string name in new[] { "m_ReadMask", "m_WriteMask", "m_CompareFunctionFront", "m_ZFailOperationFront", "m_CompareFunctionBack",
                                            "m_ZFailOperationBack" })
                field(typeof(StencilState), name);
            size(typeof(RenderStateMapping));
            field(typeof(RenderStateMapping), "m_StateBlock");
            size(typeof(RenderTargetIdentifier));
            return string.Join("\n", lines.ToArray());
        }

        // The internal calls each registrar's classes declare, in declaration order.
        public static string CallNames(string group)
        {
            Type[] types = group == "table"
                               ? new[] { typeof(ScriptableRenderContext), typeof(CullResults), typeof(VisibleLight), typeof(VisibleReflectionProbe),
                                         typeof(ShaderPassName), typeof(DrawRendererSettings) }
                               : new[] { typeof(RenderPassAttachment) };
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
            System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
            foreach (Type type in types)
                foreach (MethodInfo method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add(type.FullName + "::" + method.Name);
            return string.Join("\n", names.ToArray());
        }

        // An attachment made by a script: its values after creation and after Clear and BindSurface.
        public static string Attachment()
        {
            RenderPassAttachment attachment = new RenderPassAttachment(RenderTextureFormat.Depth);
            string made = (int)attachment.loadAction + " " + (int)attachment.storeAction + " " + (int)attachment.format + " " + attachment.clearDepth;
            attachment.Clear(new Color(0.25f, 0.5f, 0.75f, 1.0f), 0.5f, 3);
            attachment.BindSurface(BuiltinRenderTextureType.CameraTarget, false, true);
            RenderTargetIdentifier target = attachment.loadStoreTarget;
            string text = made + " | " + (int)attachment.loadAction + " " + (int)attachment.storeAction + " " + attachment.clearColor.g + " " +
                   attachment.clearDepth + " " + attachment.clearStencil + " " + target.ToString() + " " + (attachment ? "bound" : "unbound");
            MorixEngine.Object.DestroyImmediate(attachment, false);
            return text;
        }
        // A pass into the temporary of the name, as a pipeline draws into a texture it got from
        // GetTemporaryRT: its attachment bound by the name alone. The attachment is handed back.
        public static RenderPassAttachment NamedTemporaryPass(long address, string name, int size)
        {
            ScriptableRenderContext context = ContextAt(address);
            RenderPassAttachment attachment = new RenderPassAttachment(RenderTextureFormat.ARGB32);
            attachment.BindSurface(name, false, true);
            RenderPassAttachment[] colors = { attachment };
            using (RenderPass pass = new RenderPass(context, size, size, 1, colors))
            using (new RenderPass.SubPass(pass, colors, null))
            {
            }
            return attachment;
        }
        public static string AttachmentAndDestroy()
        {
            RenderPassAttachment attachment = new RenderPassAttachment(RenderTextureFormat.ARGB32);
            string before = attachment ? "bound" : "unbound";
            MorixEngine.Object.DestroyImmediate(attachment, false);
            return before + " " + Outcome.Of(() => attachment.Clear(new Color(1.0f, 0.0f, 0.0f, 1.0f)));
        }
    }
}
