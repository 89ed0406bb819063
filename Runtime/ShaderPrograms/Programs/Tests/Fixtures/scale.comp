#version 450
// outputs[i] = inputs[i] * scale + bias, with the constants at set 0 binding 0, the inputs read
// at binding 1 and the outputs written at binding 2.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) uniform Constants
{
    uint scale;
    uint bias;
};
layout(std430, set = 0, binding = 1) readonly buffer Inputs
{
    uint inputs[];
};
layout(std430, set = 0, binding = 2) buffer Outputs
{
    uint outputs[];
};
void main()
{
    uint i = gl_GlobalInvocationID.x;
    outputs[i] = inputs[i] * scale + bias;
}
