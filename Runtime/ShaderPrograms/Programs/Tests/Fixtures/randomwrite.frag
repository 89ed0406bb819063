#version 450
// Stores the interpolated colour into the random-write image at set 0 binding 0 at every
// covered pixel (and writes it to the colour attachment too).
layout(set = 0, binding = 0) uniform writeonly image2D randomWriteTarget;
layout(location = 0) in vec4 vertexColor;
layout(location = 0) out vec4 fragmentColor;
void main()
{
    imageStore(randomWriteTarget, ivec2(gl_FragCoord.xy), vertexColor);
    fragmentColor = vertexColor;
}
