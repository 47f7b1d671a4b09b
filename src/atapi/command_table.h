/*
 * Pairs each Command with its 12-byte block template, its name, its data direction and whether it
 * is retried, in one constant table. TemplateOf finds an entry by the enumerator's value. That
 * works only because the table lists the entries in enum order, which the static_assert checks at
 * compile time. The two blocks that carry the image-load guard bytes are built by constexpr
 * helpers, so the table stays a compile-time constant.
 */
#pragma once
// The 12-byte command blocks the program sends, as constant templates. Every operation copies
// its template and patches the bytes of its arguments; the table itself never changes.
#include <array>
#include <cstdint>
#include <string_view>

#include "atapi/drive_protocol.h"
#include "platform/scsi_pass_through.h"

namespace zelkor::atapi {

using Cdb = std::array<std::uint8_t, 12>;

// Enumerator values double as table positions: a new command needs its template at the same
// position in kCommandTemplates, or the order check below fails to compile.
enum class Command : std::uint8_t {
  TestUnitReady,
  Inquiry,
  StartStopUnit,
  GetEventStatus,
  ReadDiscInfo,
  CloseSession,
  ReadBuffer,
  WriteBuffer,
  WriteBufferBank,
  DownloadEnter,
  DownloadBlock,
  DownloadProgram,
  ReadFlashIdBlock,
  ReadFlashMap,
  ReadFlash,
  ReadExtRevision,
  ReadHandshakeTable,
  ReadChallenge,
  SendAnswer,
  UnlockImageLoad,
  LoadImageChunk,
};

struct CommandTemplate {
  Command command;
  std::string_view name;
  Cdb cdb;
  // The direction data travels in; None commands obey the 64-bit rule when sent.
  platform::DataDirection direction;
  // Sent up to three times until Good.
  bool threeAttempts;
};

namespace detail {
// Puts the opcode in byte 0, copies the guard word one element per byte from byte 2 on, then
// writes the guard byte to byte 11. The word therefore stays whole only up to nine elements, since
// a tenth would land in byte 11 and be overwritten.
constexpr Cdb GuardedCdb(std::uint8_t opcode) {
  Cdb cdb{opcode};
  for (std::size_t i = 0; i < protocol::kImageLoadGuardWord.size(); ++i) {
    cdb[2 + i] = static_cast<std::uint8_t>(protocol::kImageLoadGuardWord[i]);
  }
  cdb[11] = protocol::kImageLoadGuardByte;
  return cdb;
}
// Opcode 0xFA in byte 0, 0x01 in byte 6 and the guard byte in byte 11; every other byte starts as
// 0.
constexpr Cdb ChunkCdb() {
  Cdb cdb{0xFA};
  cdb[6] = 0x01;
  cdb[11] = protocol::kImageLoadGuardByte;
  return cdb;
}
}  // namespace detail

using platform::DataDirection;

// The size 21 must equal the number of enumerators. A shorter brace list would leave trailing
// value-initialized entries whose command reads as TestUnitReady (0), and the order check rejects
// those.
inline constexpr std::array<CommandTemplate, 21> kCommandTemplates{{
    {Command::TestUnitReady, "TestUnitReady", {0x00}, DataDirection::None, false},
    {Command::Inquiry, "Inquiry", {0x12}, DataDirection::In, false},
    {Command::StartStopUnit, "StartStopUnit", {0x1B}, DataDirection::None, false},
    {Command::GetEventStatus, "GetEventStatus", {0x4A}, DataDirection::In, false},
    {Command::ReadDiscInfo, "ReadDiscInfo", {0x51}, DataDirection::In, false},
    {Command::CloseSession, "CloseSession", {0x5B}, DataDirection::None, false},
    {Command::ReadBuffer, "ReadBuffer", {0x3C, 0x01, 0x01}, DataDirection::In, true},
    {Command::WriteBuffer, "WriteBuffer", {0x3B, 0x05, 0x01}, DataDirection::Out, true},
    {Command::WriteBufferBank, "WriteBufferBank", {0x3B, 0x05, 0x01}, DataDirection::Out, true},
    {Command::DownloadEnter, "DownloadEnter", {0xF2, 0x01}, DataDirection::None, false},
    {Command::DownloadBlock, "DownloadBlock", {0xF2, 0x03}, DataDirection::Out, false},
    {Command::DownloadProgram,
     "DownloadProgram",
     {0xF2, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
     DataDirection::None,
     false},
    {Command::ReadFlashIdBlock, "ReadFlashIdBlock", {0xDF, 0x11}, DataDirection::In, false},
    {Command::ReadFlashMap, "ReadFlashMap", {0xDF, 0x11, 0x01}, DataDirection::In, false},
    {Command::ReadFlash, "ReadFlash", {0xDF, 0x83, 0, 0, 0xFF}, DataDirection::In, false},
    {Command::ReadExtRevision, "ReadExtRevision", {0xF3, 0x0E, 0x02}, DataDirection::In, false},
    {Command::ReadHandshakeTable, "ReadHandshakeTable", {0xDF, 0x89}, DataDirection::In, false},
    {Command::ReadChallenge, "ReadChallenge", {0xDF, 0x00, 0x0A}, DataDirection::In, false},
    {Command::SendAnswer, "SendAnswer", {0xDF, 0x00, 0x0A, 0x01}, DataDirection::Out, false},
    {Command::UnlockImageLoad, "UnlockImageLoad", detail::GuardedCdb(0xF0), DataDirection::In,
     false},
    {Command::LoadImageChunk, "LoadImageChunk", detail::ChunkCdb(), DataDirection::Out, false},
}};

// Indexes with no bounds check; every enumerator is in range because the table holds exactly one
// entry per enumerator, in order.
constexpr const CommandTemplate& TemplateOf(Command command) {
  return kCommandTemplates[static_cast<std::size_t>(command)];
}

// Compares each entry's command with its position and stops with false at the first mismatch.
constexpr bool TemplatesInCommandOrder() {
  for (std::size_t i = 0; i < kCommandTemplates.size(); ++i) {
    if (static_cast<std::size_t>(kCommandTemplates[i].command) != i) return false;
  }
  return true;
}
static_assert(TemplatesInCommandOrder(), "TemplateOf indexes the table by command");

// Fixed transfer lengths of the vendor commands.
inline constexpr std::uint32_t kVendorAnswerLength = 128;
inline constexpr std::uint32_t kExtRevisionLength = 16;
inline constexpr std::uint32_t kUnlockAnswerLength = 32;
// A command without data on 64-bit Windows travels as a data-in transfer of this length.
inline constexpr std::uint32_t kNoDataLengthOnWow64 = 16;

}  // namespace zelkor::atapi
