using System;
using System.Collections.Generic;
using System.Globalization;
using MorixEngine;

// What the sample-game builder sets on the scene's scripts before it writes them; each kind of
// listed scene sets its own in its part of this class (Scenes/<Kind>/<Kind>Configuration.cs).
public static partial class SampleGameConfiguration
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

    public static void ConfigureComponentMaterial(SampleComponentMaterial script, Material material)
    {
        script.material = material;
    }

    public static void ConfigureScriptMaterial(SampleScriptMaterial script, float r, float g, float b, float a)
    {
        script.color = new Color(r, g, b, a);
    }

    static List<float> Numbers(string text)
    {
        var numbers = new List<float>();
        foreach (string number in text.Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries))
            numbers.Add(float.Parse(number, CultureInfo.InvariantCulture));
        return numbers;
    }

    static T[] Appended<T>(T[] values, T value)
    {
        var longer = new T[values != null ? values.Length + 1 : 1];
        if (values != null)
            Array.Copy(values, longer, values.Length);
        longer[longer.Length - 1] = value;
        return longer;
    }

    // The capture frame rate the driver sets while the next listed scene plays (0: none; see
    // SampleDriver.sceneCaptureFramerates), one call per scene after its ConfigureScene.
    public static void ConfigureSceneCaptureFramerate(SampleDriver driver, int framerate)
    {
        driver.sceneCaptureFramerates = Appended(driver.sceneCaptureFramerates, framerate);
    }
}
