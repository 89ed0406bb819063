using MorixEngine;
using MorixEngine.Experimental.Rendering;
using MorixEngine.Rendering;

namespace Morix.Benchmarks
{
    // The frame the built-in forward loop draws for a camera that clears to its colour and has
    // only opaque renderers of one untagged pass, written as a script pipeline: per camera the
    // cull, the camera's set-up, the clear through a command buffer, the opaque draws sorted as
    // the built-in loop sorts them, and the submit.
    public sealed class ForwardFramePipeline : RenderPipeline
    {
        public override void Render(ScriptableRenderContext context, Camera[] cameras)
        {
            base.Render(context, cameras);
            foreach (Camera camera in cameras)
            {
                CullResults cull;
                if (!CullResults.Cull(camera, context, out cull))
                    continue;
                context.SetupCameraProperties(camera);
                CommandBuffer clear = new CommandBuffer();
                clear.ClearRenderTarget(true, true, camera.backgroundColor);
                context.ExecuteCommandBuffer(clear);
                clear.Release();

                DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("SRPDEFAULTUNLIT"));
                settings.sorting.flags = SortFlags.CommonOpaque;
                FilterRenderersSettings filter = new FilterRenderersSettings(true);
                filter.renderQueueRange = RenderQueueRange.opaque;
                context.DrawRenderers(cull, ref settings, filter);
                context.Submit();
            }
        }
    }

    // A plain object the benchmark hands to the managed entry as the pipeline's asset.
    public sealed class ForwardFramePipelineAsset : IRenderPipelineAsset
    {
        public void DestroyCreatedInstances() {}
        public IRenderPipeline CreatePipeline() { return new ForwardFramePipeline(); }
    }

    public static class ForwardFramePipelines
    {
        static ForwardFramePipelineAsset s_Asset = new ForwardFramePipelineAsset();
        public static object Asset() { return s_Asset; }
    }
}
