/*
 * Copies the stamped area's constraint rows and per-table revision texts, plus five decoded option
 * settings, into one MatchInputs value for the drive matching; nothing is checked here.
 */
#include "atapi/match_inputs_from_image.h"

namespace zelkor::atapi {

MatchInputs MatchInputsFrom(const image::StampedArea& area, const image::OptionSettings& settings) {
  MatchInputs inputs;
  for (int t = 0; t < kMatchTables; ++t) {
    for (int k = 0; k < kMatchRows; ++k) {
      const image::ConstraintRow row = area.row(t, k);
      inputs.tables[std::size_t(t)][std::size_t(k)] = {row.low, row.high, row.vendor, row.product};
    }
    // Revision fields are numbered from 1, so table 0 reads field 1.
    inputs.newRevisions[std::size_t(t)] = area.text(image::ImageRevisionField(t + 1));
  }
  inputs.imageCount = settings.ImageCount;
  inputs.constraintLongForm = settings.ConstraintLongForm;
  inputs.refuseNewerFirmware = settings.RefuseNewerFirmware;
  inputs.useKernelDriver = settings.UseKernelDriver;
  inputs.usePortDriver = settings.UsePortDriver;
  return inputs;
}

}  // namespace zelkor::atapi
