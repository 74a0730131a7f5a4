#pragma once
// How the windows and the web pages are drawn. Where the only OpenGL is a
// software rasteriser (a machine without a graphics driver, a virtual
// display), drawing through it costs a share of a core for every frame of
// the whole window and runs the rasteriser's code generator, which has
// brought the process down; there the windows' scene graph draws in
// software and the web engine runs without its GPU path, which neither
// redraws the window through GL nor generates code. With a real driver the
// accelerated path stays.
//
// The choice is made once at start, after the application object exists and
// before the first web view; whatever the user set for either (the scene
// graph's backend, the web engine's flags) is kept.

#include <string>
#include <string_view>

namespace velodar {

enum class ERenderPath { Accelerated, Software };

// The path for an OpenGL renderer string (GL_RENDERER); an empty string
// means no OpenGL context could be made.
ERenderPath RenderPathFor(std::string_view glRenderer);

// The web engine's command-line flags: the user's, followed by what the
// path needs that they do not already say.
std::string WebEngineFlagsFor(ERenderPath path, std::string_view userFlags);

// The renderer string of a throw-away OpenGL context, empty without one.
std::string ProbeGlRenderer();

// Probes, decides and sets the environment of the scene graph and the web
// engine accordingly. Returns the path taken.
ERenderPath ChooseRenderPath();

} // namespace velodar
