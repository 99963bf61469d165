#ifndef GL_ES
#extension GL_ARB_texture_rectangle : enable
#endif
#ifdef GL_ES
precision mediump float;
#endif

uniform sampler2DRect texture0;
uniform vec2 size;

varying vec2 v_texcoord;

void main()
{
    gl_FragColor = texture2DRect(texture0, v_texcoord * size);
}
