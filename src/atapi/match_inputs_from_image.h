#pragma once
// The matching inputs of a run, read from the stamped area and the decoded settings.
#include "atapi/drive_matching.h"
#include "image/option_settings.h"
#include "image/stamped_area.h"

namespace zelkor::atapi {

MatchInputs MatchInputsFrom(const image::StampedArea& area, const image::OptionSettings& settings);

}  // namespace zelkor::atapi
