#pragma once

// Multisampling with 8 samples and vsync as chosen, for every GL widget and
// surface made from now on. Call before the first one is made.
void setDefaultGLFormat(bool vsync);
