using MorixEngine;

// What the builder sets on the Bodies2D scenes' scripts.
public static partial class SampleGameConfiguration
{
    // A box of the 2D physics scene (stepsPerFrame 0, its start velocity) or its stepper.
    public static void ConfigurePhysics2D(SamplePhysics2D script, int stepsPerFrame, float step, int checkedFrame, float velocityX, float velocityY)
    {
        script.stepsPerFrame = stepsPerFrame;
        script.step = step;
        script.checkedFrame = checkedFrame;
        script.startVelocityX = velocityX;
        script.startVelocityY = velocityY;
    }
}
