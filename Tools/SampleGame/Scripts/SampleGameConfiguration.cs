using System;
using System.Collections.Generic;
using System.Globalization;
using MorixEngine;

// What the sample-game builder sets on the scene's scripts before it writes them.
public static class SampleGameConfiguration
{
    public static void Configure(SampleDriver driver, SampleCompanion companion, MorixEngine.TextAsset notes, string notesText)
    {
        driver.notes = notes;
        driver.expectedNotes = notesText;
        companion.count = 7;
        companion.label = "companion";
        companion.values = new int[] { 2, 3, 5 };
        companion.driver = driver;
    }

    public static void ConfigureSound(SampleDriver driver, float seconds)
    {
        driver.soundSeconds = seconds;
    }

    public static void ConfigureParticlesMover(SampleParticlesMover mover, float x, float y, float z, float radius, float startAngle,
                                               float degreesPerFrame)
    {
        mover.center = new Vector3(x, y, z);
        mover.radius = radius;
        mover.startAngle = startAngle;
        mover.degreesPerFrame = degreesPerFrame;
    }

    public static void ConfigureParticlesProbe(SampleParticlesProbe probe, int frames, GameObject particles)
    {
        probe.frames = frames;
        probe.particles = particles;
    }

    public static void ConfigureTextProbe(SampleTextProbe probe, int frames)
    {
        probe.frames = frames;
    }

    public static void ConfigureSpinner(SampleSpinner spinner, float degreesPerFrame)
    {
        spinner.degreesPerFrame = degreesPerFrame;
    }

    // Appends a scene to the ones the driver plays after the first: its name, its frames, the
    // frame of its earlier screenshot (0: none), the quality level and the graphics tier it plays
    // under (-1: the first scene's).
    public static void ConfigureScene(SampleDriver driver, string name, int frames, int earlierShot, int qualityLevel, int tier)
    {
        driver.sceneNames = Appended(driver.sceneNames, name);
        driver.sceneFrames = Appended(driver.sceneFrames, frames);
        driver.sceneEarlierShots = Appended(driver.sceneEarlierShots, earlierShot);
        driver.sceneQualityLevels = Appended(driver.sceneQualityLevels, qualityLevel);
        driver.sceneTiers = Appended(driver.sceneTiers, tier);
    }

    // The matrices as the scene file gives them, row by row, in one text of numbers.
    public static void ConfigureInstancedCubes(SampleInstancedCubes cubes, Mesh mesh, Material material, string matrices, bool castShadows,
                                               bool receiveShadows)
    {
        cubes.mesh = mesh;
        cubes.material = material;
        cubes.matrices = Numbers(matrices).ToArray();
        cubes.castShadows = castShadows;
        cubes.receiveShadows = receiveShadows;
    }

    public static void ConfigureBoneTurner(SampleBoneTurner turner, float degrees, float degreesPerFrame, int turnFrames)
    {
        turner.degrees = degrees;
        turner.degreesPerFrame = degreesPerFrame;
        turner.turnFrames = turnFrames;
    }

    public static void ConfigureOcclusionDoor(SampleOcclusionDoor door, int closeAtFrame)
    {
        door.closeAtFrame = closeAtFrame;
    }

    public static void ConfigureComponentMaterial(SampleComponentMaterial script, Material material)
    {
        script.material = material;
    }

    public static void ConfigureLightChanges(SampleLightChanges script, int atFrame, float ambientR, float ambientG, float ambientB, float r, float g,
                                             float b, float pointIntensity, float pointRange, float spotAngle, float spotInnerAngle)
    {
        script.spotInnerAngle = spotInnerAngle;
        script.atFrame = atFrame;
        script.ambientLight = new Color(ambientR, ambientG, ambientB, 1);
        script.pointColor = new Color(r, g, b, 1);
        script.pointIntensity = pointIntensity;
        script.pointRange = pointRange;
        script.spotAngle = spotAngle;
    }

    public static void ConfigureGISurfaceChanges(SampleGISurfaceChanges script, int emissionAtFrame, int emissionPatch, float er, float eg, float eb,
                                                 int colourAtFrame, int colourPatch, float r, float g, float b)
    {
        script.emissionAtFrame = emissionAtFrame;
        script.emissionPatch = emissionPatch;
        script.emission = new Color(er, eg, eb, 1);
        script.colourAtFrame = colourAtFrame;
        script.colourPatch = colourPatch;
        script.colour = new Color(r, g, b, 1);
    }

    public static void ConfigureCameraPath(SampleCameraPath script, int renderingPath) { script.renderingPath = renderingPath; }

    // The linear colour the changes' custom ambient probe lights every direction with.
    public static void ConfigureLightChangesProbe(SampleLightChanges script, float r, float g, float b)
    {
        script.setsAmbientProbe = 1;
        script.ambientProbe = new Color(r, g, b, 1);
    }

    public static void ConfigureScriptMaterial(SampleScriptMaterial script, float r, float g, float b, float a)
    {
        script.color = new Color(r, g, b, a);
    }

    // The scale, the offset and the divisor, four numbers each.
    public static void ConfigureImageEffect(SampleImageEffect script, string numbers)
    {
        List<float> values = Numbers(numbers);
        script.scale = new Color(values[0], values[1], values[2], values[3]);
        script.offset = new Color(values[4], values[5], values[6], values[7]);
        script.divisor = new Color(values[8], values[9], values[10], values[11]);
    }

    // The clear colour, the tint and the rectangle (x0, y0, x1, y1), four numbers each.
    public static void ConfigureCommandBuffer(SampleCommandBuffer script, int cameraEvent, int size, string numbers)
    {
        List<float> values = Numbers(numbers);
        script.cameraEvent = cameraEvent;
        script.size = size;
        script.clearColor = new Color(values[0], values[1], values[2], values[3]);
        script.tint = new Color(values[4], values[5], values[6], values[7]);
        script.rectX0 = values[8];
        script.rectY0 = values[9];
        script.rectX1 = values[10];
        script.rectY1 = values[11];
    }

    // The corners' x, y, z; per face its corner count, then its corners with their u and v.
    public static void ConfigureScriptMesh(SampleScriptMesh script, string corners, string faces)
    {
        script.corners = Numbers(corners).ToArray();
        var sizes = new List<int>();
        var indices = new List<int>();
        var uvs = new List<float>();
        List<float> values = Numbers(faces);
        for (int at = 0; at < values.Count;)
        {
            int size = (int)values[at++];
            sizes.Add(size);
            for (int i = 0; i < size; ++i, at += 3)
            {
                indices.Add((int)values[at]);
                uvs.Add(values[at + 1]);
                uvs.Add(values[at + 2]);
            }
        }
        script.faceSizes = sizes.ToArray();
        script.faceCorners = indices.ToArray();
        script.faceUVs = uvs.ToArray();
    }

    // The inputs' side and their colours (r, g, b, a each): the textures', then the render
    // texture's clear colour.
    public static void ConfigureTextureScripts(SampleTextureScripts script, int size, string colors)
    {
        script.size = size;
        script.colors = Numbers(colors).ToArray();
    }

    // The zones' centre x, centre y, size x and size y each.
    public static void ConfigureCustomTexture(SampleCustomTexture script, string zones)
    {
        script.zones = Numbers(zones).ToArray();
    }

    static List<float> Numbers(string text)
    {
        var numbers = new List<float>();
        foreach (string number in text.Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries))
            numbers.Add(float.Parse(number, CultureInfo.InvariantCulture));
        return numbers;
    }

    public static void ConfigureCubemapCapture(SampleCubemapCapture script, Camera captureCamera, RenderTexture target)
    {
        script.captureCamera = captureCamera;
        script.target = target;
    }

    // The rects as x, y, width and height each.
    public static void ConfigureCameraScripts(SampleCameraScripts script, string mainRect, string secondRect, float secondFieldOfView,
                                              int secondCullingMask, Renderer swapped, float r, float g, float b, float a)
    {
        script.mainRect = Numbers(mainRect).ToArray();
        script.secondRect = Numbers(secondRect).ToArray();
        script.secondFieldOfView = secondFieldOfView;
        script.secondCullingMask = secondCullingMask;
        script.swapped = swapped;
        script.swapColor = new Color(r, g, b, a);
    }

    // The colours (r, g, b, a each): the clear colour, the triangle's and the checker's two.
    public static void ConfigureScriptDraws(SampleScriptDraws script, int size, float triangleCorner, int checkerSize, int checkerCell, int copyX,
                                            int copyY, string colors, float x, float y, float z, float scale)
    {
        script.size = size;
        script.triangleCorner = triangleCorner;
        script.checkerSize = checkerSize;
        script.checkerCell = checkerCell;
        script.copyX = copyX;
        script.copyY = copyY;
        script.colors = Numbers(colors).ToArray();
        script.quadPosition = new Vector3(x, y, z);
        script.quadScale = scale;
    }

    // colors: r, g, b, a of the two cameras' clear colours.
    public static void ConfigureTexturePlayables(SampleTexturePlayables script, int size, string colors, float firstWeight, float secondWeight,
                                                 float x, float y, float z, float scale, bool effect)
    {
        script.size = size;
        script.effect = effect;
        script.colors = Numbers(colors).ToArray();
        script.firstWeight = firstWeight;
        script.secondWeight = secondWeight;
        script.quadPosition = new Vector3(x, y, z);
        script.quadScale = scale;
    }

    // numbers: the quad's position and scale, the step, the colour (r, g, b, a) and the released
    // draw's offset.
    public static void ConfigureIndirectDraws(SampleIndirectDraws script, int count, string numbers)
    {
        List<float> n = Numbers(numbers);
        script.count = count;
        script.quadPosition = new Vector3(n[0], n[1], n[2]);
        script.quadScale = n[3];
        script.step = new Vector3(n[4], n[5], n[6]);
        script.color = new Color(n[7], n[8], n[9], n[10]);
        script.releasedOffset = new Vector3(n[11], n[12], n[13]);
    }

    static T[] Appended<T>(T[] values, T value)
    {
        var longer = new T[values != null ? values.Length + 1 : 1];
        if (values != null)
            Array.Copy(values, longer, values.Length);
        longer[longer.Length - 1] = value;
        return longer;
    }

    // A box of the 2D physics scene (stepsPerFrame 0, its start velocity) or its stepper.
    public static void ConfigurePhysics2D(SamplePhysics2D script, int stepsPerFrame, float step, int checkedFrame, float velocityX, float velocityY)
    {
        script.stepsPerFrame = stepsPerFrame;
        script.step = step;
        script.checkedFrame = checkedFrame;
        script.startVelocityX = velocityX;
        script.startVelocityY = velocityY;
    }

    // The capture frame rate the driver sets while the next listed scene plays (0: none; see
    // SampleDriver.sceneCaptureFramerates), one call per scene after its ConfigureScene.
    public static void ConfigureSceneCaptureFramerate(SampleDriver driver, int framerate)
    {
        driver.sceneCaptureFramerates = Appended(driver.sceneCaptureFramerates, framerate);
    }

    // Whether the next listed scene's animation probe must see a state advance, one call per
    // scene after its ConfigureScene.
    public static void ConfigureSceneAnimationProbe(SampleDriver driver, bool probed)
    {
        driver.sceneAnimationProbes = Appended(driver.sceneAnimationProbes, probed);
    }

    // The Animator parameter the driver sets when the next listed scene loads and its value (""
    // for a scene without an Animator; see SampleDriver.sceneAnimatorParameters), one call per
    // scene after its ConfigureScene.
    public static void ConfigureSceneAnimator(SampleDriver driver, string parameter, float value)
    {
        driver.sceneAnimatorParameters = Appended(driver.sceneAnimatorParameters, parameter);
        driver.sceneAnimatorValues = Appended(driver.sceneAnimatorValues, value);
    }

    // The legacy animation scene's marker script: the field's start, the scene's name, the states
    // it logs (names separated by spaces) and the cross-fade it asks for.
    public static void ConfigureAnimationProbe(SampleAnimationProbe probe, float lift, string sceneName, string stateNames, string crossFadeClip,
                                               int crossFadeFrame, float crossFadeLength)
    {
        probe.lift = lift;
        probe.sceneName = sceneName;
        probe.stateNames = stateNames.Split(' ');
        probe.crossFadeClip = crossFadeClip;
        probe.crossFadeFrame = crossFadeFrame;
        probe.crossFadeLength = crossFadeLength;
    }
}
