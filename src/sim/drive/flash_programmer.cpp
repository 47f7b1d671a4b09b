#include "sim/drive/flash_programmer.h"

#include <algorithm>

#include "atapi/drive_protocol.h"
#include "atapi/profile_store.h"
#include "sim/drive/profile_expectations.h"

namespace zelkor::sim {

namespace protocol = atapi::protocol;

namespace {

std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
         (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

std::size_t RamSize(const DriveConfig& config) {
  // The buffer holds a whole image; never less than one bank.
  return std::max<std::size_t>(config.flashSize, protocol::kFlashBankSize);
}

}  // namespace

FlashProgrammer::FlashProgrammer(const DriveConfig& config, FlashCells& flash)
    : config_(&config), flash_(&flash), ram_(RamSize(config), 0) {}

void FlashProgrammer::restart() {
  loaded_ = 0;
  profile_.reset();
  downloadOpen_ = false;
  downloaded_ = 0;
  unlocked_ = false;
  chunks_ = 0;
}

Reply FlashProgrammer::writeBuffer(std::uint32_t offset, std::span<const std::uint8_t> data,
                                   std::uint8_t control) {
  // Drives with the two oldest chips take their profile whole, in a window of its own above
  // their small buffer; for every other drive that offset is plain buffer RAM.
  const ProfileExpectation* expected = ExpectedProfileFor(config_->flashId);
  const bool legacyChip = expected != nullptr && expected->frame == UploadFrame::Whole;
  if (legacyChip && offset == protocol::kLegacyProfileOffset && control == protocol::kControlData) {
    return acceptProfile(data, true);
  }
  if (std::size_t(offset) + data.size() > ram_.size()) return Reply::Fail(sense::kOutOfRange);
  std::copy(data.begin(), data.end(), ram_.begin() + offset);
  if (control == protocol::kControlProfileEnd) {
    // The frame is everything from buffer offset 0 up to the end of this last piece.
    const Reply reply = acceptProfile(std::span(ram_).first(offset + data.size()), false);
    loaded_ = 0;  // the profile is no image data
    return reply.sense.good() ? Reply::Good(std::uint32_t(data.size())) : reply;
  }
  if (control != protocol::kControlData) return Reply::Fail(sense::kInvalidFieldInCdb);
  loaded_ = std::max(loaded_, std::size_t(offset) + data.size());
  return Reply::Good(std::uint32_t(data.size()));
}

Reply FlashProgrammer::acceptProfile(std::span<const std::uint8_t> frame, bool legacyWindow) {
  profile_.reset();
  auto refuse = [this](std::string why) {
    refusal_ = std::move(why);
    return Reply::Fail(sense::kInvalidFieldInParameters);
  };
  const ProfileExpectation* expected = ExpectedProfileFor(config_->flashId);
  if (expected == nullptr) return refuse("no profile for the drive's own identity");
  if ((expected->frame == UploadFrame::Whole) != legacyWindow) {
    return refuse("profile sent the wrong way for the drive's chip");
  }
  if (frame.size() != expected->transferLength()) {
    return refuse("frame length does not fit the profile");
  }
  if (!std::equal(config_->flashId.begin(), config_->flashId.end(), frame.begin())) {
    return refuse("frame carries another flash identity");
  }
  if (expected->frame != UploadFrame::Whole &&
      ((std::size_t(frame[4]) << 8) | frame[5]) != expected->length) {
    return refuse("frame names another profile length");
  }
  // The routine follows the header as far as the frame reaches, then a zero pad byte for an odd
  // length. Its bytes are the system's own data: the ones at the drive's place in the store.
  const std::span<const std::uint8_t> store = atapi::ProfileStore();
  if (std::size_t(expected->storeOffset) + expected->length > store.size()) {
    return refuse("the profile store does not reach the drive's routine");
  }
  const std::span<const std::uint8_t> routine =
      store.subspan(expected->storeOffset, expected->length);
  const std::span<const std::uint8_t> carried = frame.subspan(expected->headerLength());
  for (std::size_t i = 0; i < carried.size(); ++i) {
    if (carried[i] != (i < routine.size() ? routine[i] : 0)) {
      return refuse("frame carries another routine than the drive's chip needs");
    }
  }
  refusal_.clear();
  profile_ = expected->record;
  return Reply::Good(std::uint32_t(frame.size()));
}

Reply FlashProgrammer::readBuffer(std::uint32_t offset, std::span<std::uint8_t> out) const {
  if (std::size_t(offset) + out.size() > ram_.size()) return Reply::Fail(sense::kOutOfRange);
  std::copy_n(ram_.begin() + offset, out.size(), out.begin());
  return Reply::Good(std::uint32_t(out.size()));
}

Reply FlashProgrammer::programFrom(std::size_t length, std::uint32_t flashOffset,
                                   ProgramEvent event) {
  if (length == 0 || std::size_t(flashOffset) + length > flash_->size()) {
    return Reply::Fail(sense::kOutOfRange);
  }
  // The routine erases the area and then programs it; a power loss can stop it anywhere.
  if (flash_->erase(flashOffset, length) < length ||
      flash_->program(flashOffset, std::span(ram_).first(length), FlashCells::Program::Copy) <
          length) {
    return Reply::Fail(sense::kWriteError);
  }
  event.flashOffset = flashOffset;
  event.length = std::uint32_t(length);
  event.profileRecord = profile_.value_or(-1);
  events_.push_back(event);
  return Reply::Good();
}

Reply FlashProgrammer::program(std::uint8_t bank, std::uint8_t control) {
  // Without a programming routine for its chip the controller cannot touch the flash.
  if (!profile_) return Reply::Fail(sense::kSequenceError);
  if (loaded_ == 0) return Reply::Fail(sense::kSequenceError);
  ProgramEvent event;
  event.path = ProgramEvent::Path::Buffer;
  event.bank = bank;
  event.control = control;
  return programFrom(loaded_, std::uint32_t(bank) * protocol::kFlashBankSize, event);
}

Reply FlashProgrammer::downloadEnter() {
  downloadOpen_ = true;
  downloaded_ = 0;
  return Reply::Good();
}

Reply FlashProgrammer::downloadBlock(std::uint32_t address, std::uint32_t declared,
                                     std::span<const std::uint8_t> data, bool alwaysOpen) {
  if (!downloadOpen_ && !alwaysOpen) return Reply::Fail(sense::kSequenceError);
  if (declared < 2 || data.size() != declared) return Reply::Fail(sense::kInvalidFieldInCdb);
  const std::size_t length = declared - 2;
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum = std::uint16_t(sum + data[i]);
  const std::uint16_t sent = std::uint16_t(data[length] | (data[length + 1] << 8));
  if (sum != sent) return Reply::Fail(sense::kInvalidFieldInParameters);
  if (std::size_t(address) + length > ram_.size()) return Reply::Fail(sense::kOutOfRange);
  std::copy_n(data.begin(), length, ram_.begin() + address);
  // Blocks arrive in order; a pass that starts again at block 0 starts the count again.
  downloaded_ = address == 0 ? length : std::max(downloaded_, std::size_t(address) + length);
  return Reply::Good(std::uint32_t(data.size()));
}

Reply FlashProgrammer::downloadProgram(std::uint32_t size, bool alwaysOpen) {
  if (!downloadOpen_ && !alwaysOpen) return Reply::Fail(sense::kSequenceError);
  if (size == 0 || size > downloaded_) return Reply::Fail(sense::kSequenceError);
  ProgramEvent event;
  event.path = ProgramEvent::Path::BlockDownload;
  return programFrom(size, 0, event);
}

Reply FlashProgrammer::unlock(std::span<const std::uint8_t> cdb) {
  const std::string_view word = protocol::kImageLoadGuardWord;
  const bool wordOk = std::equal(word.begin(), word.end(), cdb.begin() + 2,
                                 [](char c, std::uint8_t b) { return std::uint8_t(c) == b; });
  if (cdb[1] != 0 || !wordOk || cdb[11] != protocol::kImageLoadGuardByte) {
    unlocked_ = false;
    return Reply::Fail(sense::kInvalidFieldInCdb);
  }
  unlocked_ = true;
  chunks_ = 0;
  return Reply::Good();
}

Reply FlashProgrammer::loadChunk(std::span<const std::uint8_t> cdb,
                                 std::span<const std::uint8_t> data, bool& programmed) {
  programmed = false;
  if (!unlocked_) return Reply::Fail(sense::kSequenceError);
  const std::uint32_t sum = Be32(cdb, 1);
  if (Be32(cdb, 7) != sum || cdb[6] != 0x01 || cdb[11] != protocol::kImageLoadGuardByte) {
    return Reply::Fail(sense::kInvalidFieldInCdb);
  }
  if (data.size() != protocol::kImageChunkSize) return Reply::Fail(sense::kInvalidFieldInCdb);
  const std::uint8_t position = cdb[5];
  if (position == protocol::kChunkFirst) {
    chunks_ = 0;
  } else if (position != protocol::kChunkMiddle && position != protocol::kChunkLast) {
    return Reply::Fail(sense::kInvalidFieldInCdb);
  } else if (chunks_ == 0) {
    return Reply::Fail(sense::kSequenceError);
  } else if (chunkSum_ != sum) {
    return Reply::Fail(sense::kInvalidFieldInCdb);  // every chunk of one image names one sum
  }
  const std::size_t at = chunks_ * protocol::kImageChunkSize;
  if (at + data.size() > ram_.size()) return Reply::Fail(sense::kOutOfRange);
  std::copy(data.begin(), data.end(), ram_.begin() + static_cast<std::ptrdiff_t>(at));
  ++chunks_;
  chunkSum_ = sum;
  if (position == protocol::kChunkMiddle) return Reply::Good(std::uint32_t(data.size()));

  // The drive is never told the image length, only that the image ends inside the last chunk
  // it was given; the host's sum covers the image's whole 32-bit words and none of the bytes
  // the last chunk carries beyond it. So the image is complete when the sum of the words up to
  // some point inside this chunk equals the announced sum. A last chunk that does not make it
  // so is refused; a first chunk that does is an image of a single chunk, which no chunk marks
  // as the last, and any other first chunk waits for the rest.
  const std::size_t received = chunks_ * protocol::kImageChunkSize;
  const std::size_t lastWordInChunk = received / 4;
  const std::size_t firstWordInChunk = (received - protocol::kImageChunkSize) / 4;
  std::uint32_t running = 0;
  for (std::size_t word = 0; word < firstWordInChunk; ++word) running += Be32(ram_, 4 * word);
  bool complete = firstWordInChunk > 0 && running == sum;
  for (std::size_t word = firstWordInChunk; word < lastWordInChunk && !complete; ++word) {
    running += Be32(ram_, 4 * word);
    complete = running == sum;
  }
  if (!complete) {
    if (position == protocol::kChunkFirst) return Reply::Good(std::uint32_t(data.size()));
    chunks_ = 0;
    return Reply::Fail(sense::kInvalidFieldInParameters);
  }
  chunks_ = 0;
  // Whole chunks go to the flash; what follows the image in the last one lands behind it.
  ProgramEvent event;
  event.path = ProgramEvent::Path::Chunks;
  const Reply reply = programFrom(std::min(received, flash_->size()), 0, event);
  programmed = reply.sense.good();
  return reply.sense.good() ? Reply::Good(std::uint32_t(data.size())) : reply;
}

Reply FlashProgrammer::readFlash(std::uint64_t address, std::span<std::uint8_t> out) const {
  const std::span<const std::uint8_t> flash = flash_->bytes();
  if (address + out.size() > flash.size()) return Reply::Fail(sense::kOutOfRange);
  std::copy_n(flash.begin() + static_cast<std::ptrdiff_t>(address), out.size(), out.begin());
  return Reply::Good(std::uint32_t(out.size()));
}

}  // namespace zelkor::sim
