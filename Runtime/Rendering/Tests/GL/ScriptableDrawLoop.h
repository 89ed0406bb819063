// A render loop for tests of the scriptable draws: it culls the camera it renders with
// ScriptableCull and runs prepare, execute and finish of one draw record the test shapes.
#pragma once

#include <functional>

#include "Foundation/Jobs/JobBatcher.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawRenderers.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"

namespace morix::test
{
// Takes no notice of the CullResults the camera passes in and makes its own, so a frame depends on
// the camera and on what the shape hook does to the record. The order is fixed: cull, shape,
// prepare, flush, execute, finish, inspect, release.
class ScriptableDrawLoop : public RenderLoopCallback
{
public:
    void Render(Camera& camera, CameraRenderFlags, CullResults&) override
    {
        // Clears ahead of the early returns, so a frame whose cull gives nothing still clears the
        // target.
        camera.Clear();
        ScriptableCullingParameters parameters;
        if (!GetCameraCullingParameters(camera, false, parameters))
            return;
        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        if (results == nullptr)
            return;
        DrawRenderersRecord record;
        record.cullResults = results;
        record.settings.worldToCamera = camera.GetWorldToCameraMatrix();
        record.settings.cameraPosition = camera.GetPosition();
        record.settings.sortOrthographic = camera.GetOrthographic() ? 1 : 0;
        // Runs after the camera's values are in the record, so the hook can replace those too.
        if (shape)
            shape(record);
        JobBatcher batcher;
        batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
        DrawRenderersJob* job = PrepareDrawRenderers(record, &batcher);
        // The batcher is set never to flush by itself, so the prepared jobs must be sent off here,
        // before execute needs them.
        batcher.Flush();
        ExecuteDrawRenderers(job);
        FinishDrawRenderers(record);
        if (inspect)
            inspect(*results);
        ReleaseCullResults(results);
    }
    std::function<void(DrawRenderersRecord&)> shape;
    // Borrows the results for the length of the call: they are released right after it.
    std::function<void(CullResults&)> inspect;
};
} // namespace morix::test
