using MorixEngine;

// What the builder sets on the video scene's script: "pause seek x,y x,y ...".
public static partial class SampleGameConfiguration
{
    public static void ConfigureVideo(SampleVideo script, string settings)
    {
        string[] words = settings.Split(' ');
        script.pauseFrame = int.Parse(words[0]);
        script.seekFrame = int.Parse(words[1]);
        script.texelX = new int[words.Length - 2];
        script.texelY = new int[words.Length - 2];
        for (int i = 2; i < words.Length; ++i)
        {
            string[] xy = words[i].Split(',');
            script.texelX[i - 2] = int.Parse(xy[0]);
            script.texelY[i - 2] = int.Parse(xy[1]);
        }
    }
}
