#version 110

#define DATA_TYPE_LINE 0
#define DATA_TYPE_DASH 1
#define DATA_TYPE_DASH_DOT 2
#define DATA_TYPE_POINT 3
#define DATA_TYPE_TRIANGLE 4

uniform sampler2D texture;

varying vec2 v_start;
varying vec2 v_position;
varying vec2 v_texcoord;
varying float v_type;

void main()
{
    int type = int(v_type + 0.1);
    float factor = 2.0;

    if (type == DATA_TYPE_DASH || type == DATA_TYPE_DASH_DOT) {
        // The pattern runs along the segment's dominant screen axis, in window
        // pixels.
        vec2 d = v_position - v_start;
        float c = abs(d.x) > abs(d.y) ? gl_FragCoord.x : gl_FragCoord.y;
        if (type == DATA_TYPE_DASH) {
            if (cos(c / factor) > 0.0)
                discard;
        } else {
            float v = cos(c / factor * 0.5);
            if (v > 0.0 && v < 0.95)
                discard;
        }
        gl_FragColor = gl_Color;
    } else if (type == DATA_TYPE_TRIANGLE) {
        gl_FragColor = texture2D(texture, v_texcoord);
    } else {
        gl_FragColor = gl_Color;
    }
}
