#version 450
// A kernel whose only resource lives in set 2, leaving sets 0 and 1 unused.
layout(local_size_x = 1) in;
layout(std430, set = 2, binding = 0) buffer Output
{
    uint values[];
};
void main()
{
    values[gl_GlobalInvocationID.x] = 1u;
}
