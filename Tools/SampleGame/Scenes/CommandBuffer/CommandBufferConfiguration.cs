using System.Collections.Generic;
using MorixEngine;

// What the builder sets on the CommandBuffer scenes' scripts.
public static partial class SampleGameConfiguration
{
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
}
