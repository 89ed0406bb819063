#version 450
// Position at location 0 and a colour at location 1, both read.
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 vertexColor;
void main()
{
    vertexColor = color;
    gl_Position = vec4(position, 1.0);
}
