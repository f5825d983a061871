// What the game's GL is asked for: a double-buffered window with a 24-bit depth and an 8-bit
// stencil buffer, and an OpenGL ES 3.0 or desktop 3.3 core context.
#pragma once

// Sets SDL's GL attributes for a window and its context. SDL chooses a window's pixel format when
// the window is made (an EGL config on phones, Wayland and off screen, a visual on X), so call this
// before SDL_CreateWindow, and again before each context made for that window.
void askForGlAttributes(bool gles);
