/*
 * Writes a stamp request into a located stamped area in place and checks the result. ApplyStamp
 * runs texts, options, rows, then images (only when at least one image is given), and finally
 * decodes and validates the block as the program would at start-up. Each step throws StampRefusal
 * at its first bad value. The order matters: ApplyImages reads the option digits already set to
 * choose plain or scrambled storage, and it writes the image-count digit unless one was given.
 * Edits go straight into the caller's buffer, so a refusal leaves that buffer partly changed;
 * stamp_tool writes it out only after ApplyStamp returns.
 */
#include "stamper.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "image/image_file.h"
#include "image/image_location.h"
#include "image/option_settings.h"
#include "image/scramble.h"
#include "stamp_error.h"

namespace zelkor::stamp {

using image::OptionDigitOffset;
using image::StampedArea;
using image::TextField;

namespace {

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Refuses an embedded NUL and any value longer than the field, so the value that is set is exactly
// what was asked.
void SetField(const StampedArea& area, TextField field, std::string_view value,
              std::string_view what) {
  if (value.find('\0') != std::string_view::npos) {
    throw StampRefusal(std::string(what) + " must not contain a NUL character");
  }
  if (value.size() > field.capacity()) {
    throw StampRefusal(std::string(what) + " " + Quoted(value) + " has " +
                       std::to_string(value.size()) + " characters; the field holds at most " +
                       std::to_string(field.capacity()));
  }
  area.setText(field, value);
}

// Table and row are shown counted from 1, as the user types them.
std::string RowName(int t, int k) {
  return "row " + std::to_string(t + 1) + "." + std::to_string(k + 1);
}

// The placeholder that the stamping step writes: table and row numbered from 1.
image::ConstraintRow PlaceholderRow(int t, int k) {
  // For example, t 0 and k 2 give the low text "#FLSH13", and the other three fields are "#".
  return {"#FLSH" + std::to_string(t + 1) + std::to_string(k + 1), "#", "#", "#"};
}

// Pads only on the right and never truncates.
std::string Padded(std::string text, std::size_t length) {
  if (text.size() < length) text.append(length - text.size(), ' ');
  return text;
}

// Returns the raw character at the digit's position, without checking that it is a digit.
char DigitAt(const StampedArea& area, int digit) {
  return static_cast<char>(area.block()[OptionDigitOffset(digit)]);
}

// Gives 0 for an id that has no entry in kOptionDigits.
int OptionDigitNumber(image::OptionId id) {
  for (const image::OptionDigit& option : image::kOptionDigits) {
    if (option.id == id) return option.digit;
  }
  return 0;
}

void ApplyTexts(const StampedArea& area, const StampRequest& r) {
  namespace f = image::field;
  if (r.banner) SetField(area, f::kBanner, *r.banner, "the banner");
  if (r.toolVersion) SetField(area, f::kToolVersion, *r.toolVersion, "the tool version");
  if (r.telephone) SetField(area, f::kTelephone, *r.telephone, "the telephone text");
  if (r.title) SetField(area, f::kTitle, *r.title, "the title");
  if (r.stampDate) SetField(area, f::kStampDate, *r.stampDate, "the stamp date");
  if (r.stationAddress)
    SetField(area, f::kStationAddress, *r.stationAddress, "the station address");
  if (r.modelName) SetField(area, f::kModelName, *r.modelName, "the model name");

  // Handled after the banner text, so a banner given in the same request is the one that gets
  // marked.
  if (r.markedBanner) {
    std::string banner = area.text(f::kBanner);
    if (*r.markedBanner) {
      // Marking cuts the banner to kBannerMarkOffset characters, pads it with spaces up to that
      // length, then adds the mark; any text that was past the mark is dropped.
      banner = Padded(banner.substr(0, image::kBannerMarkOffset), image::kBannerMarkOffset);
      banner += image::kBannerMark;
    } else if (banner.size() > image::kBannerMarkOffset &&
               banner[image::kBannerMarkOffset] == image::kBannerMark) {
      // Unmarking swaps the mark for ']' and changes nothing else.
      banner[image::kBannerMarkOffset] = ']';
    }
    area.setText(f::kBanner, banner);
  }

  if (r.transferBlockSize) {
    if (*r.transferBlockSize < 1 || *r.transferBlockSize > image::kMaxTransferBlockSize) {
      throw StampRefusal("the transfer block size " + std::to_string(*r.transferBlockSize) +
                         " is outside 1.." + std::to_string(image::kMaxTransferBlockSize));
    }
    area.setText(f::kTransferBlockSize, std::to_string(*r.transferBlockSize));
  }
  if (r.trayCycleCount) {
    if (*r.trayCycleCount < 0 || *r.trayCycleCount > 99) {
      throw StampRefusal("the tray cycle count " + std::to_string(*r.trayCycleCount) +
                         " is outside 0..99");
    }
    char digits[8];
    // Always two digits: 7 is stored as "07".
    std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(*r.trayCycleCount));
    area.setText(f::kTrayCycleCount, digits);
  }
}

// A full option string is written first; single option values then overwrite their own digits.
// After both, the whole string is checked, including digits that came unchanged from the input.
void ApplyOptions(const StampedArea& area, const StampRequest& r) {
  if (r.optionDigits) {
    const std::string& digits = *r.optionDigits;
    if (digits.size() != image::kOptionDigitCount ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      throw StampRefusal("the option string " + Quoted(digits) + " must be exactly " +
                         std::to_string(image::kOptionDigitCount) + " decimal digits");
    }
    area.setText(image::field::kOptions, "PARA_OPT=" + digits);
  }
  for (const auto& [id, value] : r.optionValues) {
    const auto& option = *std::find_if(image::kOptionDigits.begin(), image::kOptionDigits.end(),
                                       [id = id](const auto& o) { return o.id == id; });
    // Each option's own maxValue bounds it; the new value replaces the one ASCII digit at that
    // option's position.
    if (value < 0 || value > option.maxValue) {
      throw StampRefusal("--" + std::string(option.name) + " " + std::to_string(value) +
                         " is outside 0.." + std::to_string(option.maxValue));
    }
    area.block()[OptionDigitOffset(option.digit)] = static_cast<std::uint8_t>('0' + value);
  }
  const std::string text = area.optionText();
  // An option text of any other length than the field's capacity counts as damaged, even if no
  // option was given in this request.
  if (text.size() != image::field::kOptions.capacity()) {
    throw StampRefusal(
        "the option string of the input is damaged; give all 32 digits with "
        "--options");
  }
  for (int digit = 1; digit <= int(image::kOptionDigitCount); ++digit) {
    const char c = DigitAt(area, digit);
    if (c < '0' || c > '9') {
      throw StampRefusal("option digit " + std::to_string(digit) + " is " + Quoted({&c, 1}) +
                         ", not a decimal digit; give all 32 digits with --options");
    }
  }
}

void ApplyRows(const StampedArea& area, const StampRequest& r) {
  // Clearing comes first, so row edits in the same request land on fresh placeholders.
  if (r.clearRows) {
    for (int t = 0; t < image::kConstraintTables; ++t) {
      for (int k = 0; k < image::kRowsPerTable; ++k) area.setRow(t, k, PlaceholderRow(t, k));
    }
  }
  for (const auto& [where, edit] : r.rows) {
    const auto [t, k] = where;
    if (t < 0 || t >= image::kConstraintTables || k < 0 || k >= image::kRowsPerTable) {
      throw StampRefusal(RowName(t, k) + " does not exist (tables 1..4, rows 1..8)");
    }
    const std::string name = RowName(t, k);
    // A placeholder edit resets the row first; any field given with it then overwrites that part.
    if (edit.placeholder) area.setRow(t, k, PlaceholderRow(t, k));
    if (edit.low) SetField(area, image::RowLowField(t, k), *edit.low, "the low bound of " + name);
    if (edit.high) {
      SetField(area, image::RowHighField(t, k), *edit.high, "the high bound of " + name);
    }
    if (edit.vendor) {
      // Vendor and product are padded with spaces to their fixed length, so a short name fills the
      // whole field.
      if (edit.vendor->size() > image::kVendorLength) {
        throw StampRefusal("the vendor of " + name + " " + Quoted(*edit.vendor) +
                           " has more than " + std::to_string(image::kVendorLength) +
                           " characters");
      }
      SetField(area, image::RowVendorField(t, k), Padded(*edit.vendor, image::kVendorLength),
               "the vendor of " + name);
    }
    if (edit.product) {
      if (edit.product->size() > image::kProductLength) {
        throw StampRefusal("the product of " + name + " " + Quoted(*edit.product) +
                           " has more than " + std::to_string(image::kProductLength) +
                           " characters");
      }
      SetField(area, image::RowProductField(t, k), Padded(*edit.product, image::kProductLength),
               "the product of " + name);
    }
  }
  // A row that is not a placeholder admits drives; half of one would admit nothing sensible.
  for (int t = 0; t < image::kConstraintTables; ++t) {
    for (int k = 0; k < image::kRowsPerTable; ++k) {
      const image::ConstraintRow row = area.row(t, k);
      if (row.isPlaceholder()) continue;
      for (const std::string* text : {&row.low, &row.high, &row.vendor, &row.product}) {
        if (text->empty() || text->front() == '#') {
          throw StampRefusal(RowName(t, k) +
                             " is incomplete: give its --low, --high, --vendor and --product");
        }
      }
    }
  }
}

std::vector<StampedImage> ApplyImages(const StampedArea& area, const StampRequest& r) {
  int count = 0;
  // The count is the highest image number given; for example, images 1 and 3 give count 3, and the
  // gap at 2 is refused below.
  for (int n = 1; n <= image::kMaxImages; ++n) {
    if (r.images[std::size_t(n - 1)]) count = n;
  }
  for (int n = 1; n < count; ++n) {
    if (!r.images[std::size_t(n - 1)]) {
      throw StampRefusal("image " + std::to_string(n) + " is missing: images are numbered 1.." +
                         std::to_string(count) + " without gaps");
    }
  }
  if (!r.keys) throw StampRefusal("no key blocks were given for the images");

  // By default the port engine stores images plain and the other engines store them scrambled; an
  // explicit storage choice overrides this.
  const bool plainByEngine = PortEngineSelected(area);
  std::size_t total = 0;
  std::vector<StampedImage> placed;
  for (int n = 1; n <= count; ++n) {
    const ImageInput& input = *r.images[std::size_t(n - 1)];
    const std::string name = "image " + std::to_string(n) + " (" + input.source + ")";
    if (input.bytes.empty()) throw StampRefusal(name + " is empty");
    StampedImage entry;
    entry.number = n;
    // Images are packed back to back from offset 0 in number order: sizes 100 and 200 get starts 0
    // and 100.
    entry.start = static_cast<std::uint32_t>(total);
    entry.size = static_cast<std::uint32_t>(std::min(input.bytes.size(), image::kImageAreaSize));
    total += input.bytes.size();
    // The running total is checked after each image, so the message names the first image that no
    // longer fits.
    if (total > image::kImageAreaSize) {
      throw StampRefusal("images 1.." + std::to_string(n) + " take " + std::to_string(total) +
                         " bytes together; the image area holds " +
                         std::to_string(image::kImageAreaSize));
    }
    // A given revision wins; otherwise, the image's identification record is searched for one.
    if (input.revision) {
      entry.revision = *input.revision;
    } else if (const auto found = image::ScanImageForRevision(input.bytes).found) {
      entry.revision.assign(found->begin(), found->end());
    } else {
      throw StampRefusal(name +
                         " carries no identification record with a revision; give it "
                         "with --revision " +
                         std::to_string(n) + "=REV");
    }
    if (entry.revision.empty() || entry.revision.size() > image::kRevisionBoundLimit) {
      throw StampRefusal("the revision " + Quoted(entry.revision) + " of " + name +
                         " must have 1 to 7 characters");
    }
    entry.scrambled =
        input.storage == Storage::Scrambled || (input.storage == Storage::Auto && !plainByEngine);
    if (entry.scrambled && input.bytes.size() < image::kMinScrambledImageSize) {
      throw StampRefusal(name + " has " + std::to_string(input.bytes.size()) +
                         " bytes; a scrambled image needs at least " +
                         std::to_string(image::kMinScrambledImageSize) +
                         " (store it with --store " + std::to_string(n) + "=plain)");
    }
    placed.push_back(entry);
  }

  // Every check on the images passed before this point, so the image area and key area are
  // overwritten only for a request that is complete.
  std::fill(area.imageArea().begin(), area.imageArea().end(), std::uint8_t{0});
  std::copy(r.keys->begin(), r.keys->end(), area.keyArea().begin());
  for (int n = 1; n <= image::kMaxImages; ++n) {
    // A slot past count gets zero start and size and the empty revision.
    char start[16] = "0000000000", size[16] = "0000000000";
    std::string revision(image::kEmptyRevision);
    if (n <= count) {
      const StampedImage& entry = placed[std::size_t(n - 1)];
      const auto& bytes = r.images[std::size_t(n - 1)]->bytes;
      const auto target = area.imageArea().subspan(entry.start, entry.size);
      std::copy(bytes.begin(), bytes.end(), target.begin());
      if (entry.scrambled) {
        // The stored form is what UnscrambleImage makes from the plain bytes, using image n's key
        // block and the revision's sum.
        image::UnscrambleImage(target, area.keyBlock(n), image::RevisionSum(entry.revision));
      }
      // Ten zero-padded digits: a start of 4096 is written as "0000004096".
      std::snprintf(start, sizeof start, "%010u", entry.start);
      std::snprintf(size, sizeof size, "%010u", entry.size);
      revision = entry.revision;
    }
    area.setText(image::ImageStartField(n), start);
    area.setText(image::ImageSizeField(n), size);
    area.setText(image::ImageRevisionField(n), revision);
  }
  const bool countGiven =
      std::any_of(r.optionValues.begin(), r.optionValues.end(),
                  [](const auto& v) { return v.first == image::OptionId::ImageCount; });
  // An image count given as an option value is kept; otherwise the count digit becomes '0' +
  // count.
  if (!countGiven) {
    area.block()[OptionDigitOffset(OptionDigitNumber(image::OptionId::ImageCount))] =
        static_cast<std::uint8_t>('0' + count);
  }
  return placed;
}

}  // namespace

// Port is chosen only when its flag digit is not '0' and the kernel flag is '0', which matches the
// engine choice in Describe.
bool PortEngineSelected(const StampedArea& area) {
  return DigitAt(area, OptionDigitNumber(image::OptionId::UsePortDriver)) != '0' &&
         DigitAt(area, OptionDigitNumber(image::OptionId::UseKernelDriver)) == '0';
}

StampOutcome ApplyStamp(const StampedArea& area, const StampRequest& request) {
  ApplyTexts(area, request);
  ApplyOptions(area, request);
  ApplyRows(area, request);
  StampOutcome outcome;
  const bool imagesGiven = std::any_of(request.images.begin(), request.images.end(),
                                       [](const auto& i) { return i.has_value(); });
  if (imagesGiven) outcome.images = ApplyImages(area, request);

  // Refuse anything the program itself would refuse at start-up.
  image::OptionSettings settings;
  try {
    // A block whose values cannot be decoded is refused with the conversion message.
    image::DecodeStampedValues(area, settings);
  } catch (const image::ConversionError& error) {
    throw StampRefusal(error.what());
  }
  if (const auto problem = image::ValidateStampedArea(area, settings)) {
    throw StampRefusal("the program would refuse this block: " + problem->detail);
  }
  // Catches an image count larger than the images actually present, for example a count of 3 given
  // while only two images are placed or kept.
  for (int n = 1; n <= settings.ImageCount; ++n) {
    if (image::ImageLocation(area, n).length == 0) {
      throw StampRefusal("the image count is " + std::to_string(settings.ImageCount) +
                         " but image " + std::to_string(n) + " is empty");
    }
  }
  outcome.imageCount = settings.ImageCount;
  return outcome;
}

}  // namespace zelkor::stamp
