#pragma once
// How the windows and the web pages are drawn. Where the only OpenGL is a
// software rasteriser (a machine without a graphics driver, a virtual
// display), drawing through it costs a share of a core for every frame of
// the whole window and runs the rasteriser's code generator, which has
// brought the process down; there the windows' scene graph draws in
// software, the web engine runs without its GPU path and the toolkit loads
// no OpenGL at all, so the rasteriser and its code generator never enter
// the program's process (and cost it no memory). With a real driver the
// accelerated path stays.
//
// The choice is made once at start, before the application object exists
// and before any thread starts; the renderer is asked for in a short-lived
// child process, so a driver that crashes or hangs there costs the program
// nothing but the software path. Whatever the user set (the toolkit's GL
// integration, the scene graph's backend, the web engine's flags) is kept.

#include <functional>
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
// Needs the application object.
std::string ProbeGlRenderer();

// Runs `probe` in a child process and returns what it returned; empty when
// the child crashed, failed or gave no answer within `timeoutMs` (it is
// then killed). Only for a process that has started no thread yet.
std::string ProbeApart(const std::function<std::string()>& probe, int timeoutMs);

// Probes apart (with an application object of the child's own), decides
// and sets the environment of the toolkit, the scene graph and the web
// engine accordingly. Returns the path taken. Called first thing in main.
ERenderPath ChooseRenderPath();

// The web engine reports its start-up (its GL type, surface, flags) as
// information on its context's logging category, and on the software path
// the toolkit and the engine each note that they found no GL; on a machine
// without a GPU that reads like a failure though nothing failed. Those stay
// out of the terminal, and so does what the engine's own pages write to
// their console; every warning of a real failure still shows. Where the
// user has logging rules of their own (QT_LOGGING_RULES, QT_LOGGING_CONF or
// a QtProject/qtlogging.ini), they alone decide and nothing is changed.
// Called before the application object exists.
void QuietWebEngineReport(ERenderPath path);

// Once the application object exists (the toolkit has read it), takes the
// program's own GL integration setting out of the environment, so the
// programs it starts (a file manager, a player) choose their own.
void KeepGlIntegrationToThisProcess();

} // namespace velodar
