#version 420

layout(set = 0, binding = 0) uniform sampler2D texture0;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;

layout(location = 0) out vec4 fragColor;

void main()
{
    // Spreads depths close to 1 over the visible grey range.
    float c = pow(texture(texture0, v_texcoord).r, 70.0);
    fragColor = vec4(c, c, c, 1.0);
}
