#pragma once

#include <iosfwd>
#include <vector>

#include "cli/Progress.h"
#include "cli/arguments/Options.h"
#include "cli/outputs/RenderOutputs.h"
#include "errors/Error.h"
#include "platform/raster/RasterWindow.h"
#include "scene/Scene.h"

// The steps of a run clicked as the viewer's window takes them: at once for a still picture, or
// played, frame by frame, as an animation.
namespace morvane::cli {

// All the clicks of the steps.
double clicksOf(const std::vector<Action>& actions);

// The steps clicked on the scene, the progress line told of each click.
void applyActions(const std::vector<Action>& actions, Scene& scene, platform::Window& window,
                  Progress& progress);

// The steps (or the demonstration) played and written to options.output as a GIF or WebP, with
// what the frames left out said on `err`.
Error writeAnimationFile(const Options& options, const Colouring& colouring, Scene& scene,
                         platform::Window& window, std::ostream& err, bool terminal);

}  // namespace morvane::cli
