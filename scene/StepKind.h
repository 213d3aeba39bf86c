#pragma once

namespace morvane {

// What a step is for; each kind selects a distance, an angle and a zoom factor.
enum StepKind { StepDown = 0, StepUp = 1, DemoStepUp = 2, DemoStepDown = 3 };

}  // namespace morvane
