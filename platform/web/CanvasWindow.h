#pragma once

#include <string>

#include "platform/raster/RasterWindow.h"

// The web back end: the whole seam of Platform.h on the page's <canvas>. It is the raster back end
// (RasterWindow.h: the frame of pixels in memory, filled with the shared rasterizer, with the list
// of its fills and texts), shown on the canvas, with two functions of the seam of its own:
// - pause shows the frame and truly waits, without holding the page: emscripten_sleep hands the
//   browser its event loop back for the time (Asyncify) and the program then resumes where it was;
// - drawText clears the caption's 8 x 16 cells to the white background in the frame, as TextOutA's
//   opaque mode does, and the text is written on the canvas whenever the frame is shown, one
//   character a cell, with canvas fillText in a monospace font of 16 pixels, in its colour.
// showFrame puts the frame on the canvas (Module.canvas, when the page gave one): one putImageData
// from a view of the WebAssembly heap, then the captions.
namespace morvane::platform {

void showFrame(Window& window);

// While lines is not null, every caption and pause is added to it, one line each ("caption X Y
// TEXT", "pause MILLISECONDS"), for the page's tests of the demonstration.
void traceTo(std::string* lines);

// While on, each pause shows its frame and hands the page its event loop back without waiting: the
// page's way to stop the demonstration at once (its remaining frames follow without delay).
void skipPauses(bool on);

}  // namespace morvane::platform
