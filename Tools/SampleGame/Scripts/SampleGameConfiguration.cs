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

    public static void ConfigureSpinner(SampleSpinner spinner, float degreesPerFrame)
    {
        spinner.degreesPerFrame = degreesPerFrame;
    }
}
