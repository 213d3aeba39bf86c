// The resource script takes its numbers from resource.h, the C++ code from scene/Commands.h:
// the build fails if the two ever disagree.
#include "app/resource.h"
#include "scene/Commands.h"

namespace morvane {

static_assert(IDM_OPEN == cmd::Open);
static_assert(IDM_EXIT == cmd::Exit);
static_assert(IDM_TRANSLATIONX == cmd::TranslationX);
static_assert(IDM_TRANSLATIONY == cmd::TranslationY);
static_assert(IDM_TRANSLATIONZ == cmd::TranslationZ);
static_assert(IDM_ROTATEOBSERVERAZIMUTH == cmd::RotateObserverAzimuth);
static_assert(IDM_ROTATEOBSERVERELEVATION == cmd::RotateObserverElevation);
static_assert(IDM_ROTATELIGHTAZIMUTH == cmd::RotateLightAzimuth);
static_assert(IDM_ROTATELIGHTELEVATION == cmd::RotateLightElevation);
static_assert(IDM_ZOOM == cmd::Zoom);
static_assert(IDM_CONTENTS == cmd::Contents);
static_assert(IDM_ABOUT == cmd::About);
static_assert(IDM_RESET == cmd::Reset);
static_assert(IDM_DEMO == cmd::Demo);

}  // namespace morvane
