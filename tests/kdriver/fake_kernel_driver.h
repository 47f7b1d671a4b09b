/*
 * FakeKernelDriver implements KernelDriverAccess for tests. open() logs the requested name and,
 * while installed is true, returns a FakeChannel that forwards each request to handle(); otherwise
 * it fails with openError. handle() turns the request code into an Op through the NT or VxD table
 * chosen at construction, logs it in sent, zeroes the output and applies any scripted refusal. It
 * then works on shared state: the PCI map with its pending address, the selected base and device
 * byte that decide the slot, the flash array and the drives by slot. Tests set the public script
 * fields before a run and read sent through count() and of() afterwards.
 */
#pragma once
// A scripted stand-in for the controller maker's kernel driver, written from the driver's
// request list alone: it knows the codes of both families, keeps a small machine behind them
// (drives in slots, PCI configuration space, a flash chip) and records every request.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel_driver.h"

namespace zelkor::kdriver::testing {

enum class Op {
  PortRead,
  PortWrite,
  PciRead,
  PciWrite,
  StopCdrom,
  Select,
  ReadByte,
  WritePage,
  ReadId,
  Erase,
  Reset,
  Prepare,
  Identify,
  SetMode,
  WriteBytes,
  Poll,
  ReadBlock,
};

// The map is built once on first use. Codes missing from it make handle() return false without
// logging. This family has no PciRead, PciWrite or StopCdrom codes, while the VxD table below has
// no PortRead or PortWrite codes.
inline const std::map<std::uint32_t, Op>& NtCodes() {
  static const std::map<std::uint32_t, Op> codes{
      {0x95002400, Op::PortRead}, {0x95002404, Op::PortWrite}, {0x95002414, Op::Select},
      {0x9500241C, Op::ReadByte}, {0x95002424, Op::WritePage}, {0x95002428, Op::ReadId},
      {0x9500242C, Op::Erase},    {0x95002434, Op::Reset},     {0x95002438, Op::Prepare},
      {0x9500243C, Op::Identify}, {0x95002440, Op::SetMode},   {0x95002444, Op::WriteBytes},
      {0x95002448, Op::Poll},     {0x9500245C, Op::ReadBlock}};
  return codes;
}
inline const std::map<std::uint32_t, Op>& VxdCodes() {
  static const std::map<std::uint32_t, Op> codes{
      {0x1000, Op::PciRead},    {0x1001, Op::PciWrite}, {0x1003, Op::StopCdrom},
      {0x1009, Op::Select},     {0x100A, Op::ReadByte}, {0x1006, Op::WritePage},
      {0x100B, Op::ReadId},     {0x100C, Op::Erase},    {0x100F, Op::Reset},
      {0x100E, Op::Prepare},    {0x1010, Op::Identify}, {0x1011, Op::SetMode},
      {0x1012, Op::WriteBytes}, {0x1013, Op::Poll},     {0x1018, Op::ReadBlock}};
  return codes;
}

// Little-endian 32-bit read: bytes 00 09 00 80 at offset give 0x80000900. offset + 4 must not
// exceed the span.
inline std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
         std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}
// Little-endian inverse of Word.
inline void SetWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = std::uint8_t(value >> (8 * i));
}

// One logged request: its code, the Op it mapped to, a copy of the input bytes and the output size
// the caller offered.
struct Sent {
  std::uint32_t code;
  Op op;
  std::vector<std::uint8_t> in;
  std::size_t outSize;
};

struct FakeDrive {
  std::string ident;  // 24 characters
  std::string revision;
};

class FakeKernelDriver final : public platform::KernelDriverAccess {
 public:
  // Flash starts as 0x100000 bytes of 0xFF, the same value Erase writes.
  explicit FakeKernelDriver(bool nt) : nt_(nt) { flash.assign(0x100000, 0xFF); }
  bool needsInstalledFiles() const override { return needsFiles; }
  bool takesStandInFiles() const override { return standInsTaken; }

  // --- script ---
  bool needsFiles = true;     // false: a machine where no such driver exists
  bool standInsTaken = true;  // false: a real system, which takes only the real driver file
  bool installed = true;
  // Returned as osError by open() when installed is false.
  int openError = 5;
  std::vector<std::string> opened;  // names asked for
  std::map<int, FakeDrive> drives;  // by slot
  std::set<int> silentSlots;        // selection never completes
  std::map<std::uint32_t, std::uint32_t> pci;
  std::uint8_t manufacturer = 0xBF;
  std::uint8_t device = 0xD8;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> idOnRetry;  // answer to retry flag 1
  std::array<std::uint8_t, 512> identify{};
  // A positive count is decremented on each refusal, so the op succeeds once it reaches 0. -1 is
  // never decremented, and a stored 0 behaves like no entry.
  std::map<Op, int> failures;        // refusals before an op succeeds; -1: never succeeds
  // Inverting a read-back byte guarantees it never matches what was written.
  std::set<std::uint32_t> badBytes;  // flash bytes that always read back inverted
  std::vector<std::uint8_t> flash;

  // --- record ---
  std::vector<Sent> sent;

  // Counts and filters cover only what is still in sent, which the flash tests clear before the
  // sequence they measure.
  int count(Op op) const {
    return int(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.op == op; }));
  }
  std::vector<Sent> of(Op op) const {
    std::vector<Sent> out;
    for (const Sent& s : sent) {
      if (s.op == op) out.push_back(s);
    }
    return out;
  }

  std::unique_ptr<platform::KernelDriverChannel> open(const std::string& name,
                                                      int& osError) override;

  bool handle(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
              std::uint32_t& returned) {
    // nt_ is fixed at construction, so one driver never accepts both code families.
    const auto& codes = nt_ ? NtCodes() : VxdCodes();
    const auto it = codes.find(code);
    if (it == codes.end()) return false;
    const Op op = it->second;
    // Every known code is logged before any refusal is applied, so count() includes refused
    // attempts.
    sent.push_back({code, op, {in.begin(), in.end()}, out.size()});
    // Zeroing first means a refused request that still returns true carries a verdict of 0, and
    // every field an op does not set reads 0.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    returned = std::uint32_t(out.size());
    // A refusal happens before the switch, so refused ops never touch flash, PCI or selection
    // state.
    if (auto f = failures.find(op); f != failures.end() && f->second != 0) {
      if (f->second > 0) --f->second;
      // Refused outright where the answer carries data, else answered with a zero verdict.
      return op != Op::ReadBlock && op != Op::Poll && op != Op::PortRead && op != Op::PciRead;
    }
    // Success is signalled by setting one verdict byte to 1 at an offset that depends on the op.
    // If the output is too short to hold it, nothing is set and the call still returns true.
    const auto ok = [&](std::size_t at) {
      if (out.size() > at) out[at] = 1;
      return true;
    };
    switch (op) {
      case Op::PortWrite:
        // Word 0 is the port and word 4 the value. A write to 0xCF8 stores the pending address,
        // and a later write to 0xCFC stores the value into pci at that address.
        if (Word(in, 0) == 0xCF8) address_ = Word(in, 4);
        if (Word(in, 0) == 0xCFC) pci[address_] = Word(in, 4);
        return true;
      case Op::PortRead:
        // Only port 0xCFC returns data, the pci value at the pending address; any other port reads
        // 0xFFFFFFFF.
        SetWord(out, 0, Word(in, 0) == 0xCFC ? PciValue(address_) : 0xFFFFFFFF);
        return true;
      case Op::PciRead:
        // The input is echoed and the value for the address in word 0 goes to offset 4, so the
        // output must be at least as long as the input and 8 bytes.
        std::copy(in.begin(), in.end(), out.begin());
        SetWord(out, 4, PciValue(Word(in, 0)));
        return true;
      case Op::PciWrite:
        pci[Word(in, 0)] = Word(in, 4);
        return true;
      case Op::StopCdrom:
        return true;
      case Op::Select:
        // Only the low 16 bits of word 0 and the low byte of word 4 are kept. Later Polls use them
        // through Slot().
        base_ = std::uint16_t(Word(in, 0));
        select_ = std::uint8_t(Word(in, 4));
        return ok(0);
      case Op::Poll: {
        std::copy(in.begin(), in.end(), out.begin());
        const int slot = Slot();
        // A silent slot echoes the input but never gets the word 1 at offset 512, so the caller
        // never sees the selection complete.
        if (silentSlots.count(slot)) return true;
        // The output must hold at least 520 bytes: 512 = 1 reports completion, and 516 = 2 reports
        // that a drive answered. A slot with no drive gets only the completion word.
        SetWord(out, 512, 1);
        if (auto d = drives.find(slot); d != drives.end()) {
          std::copy(d->second.ident.begin(), d->second.ident.end(), out.begin() + 8);
          std::copy(d->second.revision.begin(), d->second.revision.end(), out.begin() + 32);
          SetWord(out, 516, 2);
        }
        return true;
      }
      case Op::ReadByte: {
        std::copy(in.begin(), in.end(), out.begin());
        const std::uint32_t a = Word(in, 0);
        // Word 0 is the flash address; the byte goes to out[4] and the verdict to out[12].
        out[4] = badBytes.count(a) ? std::uint8_t(~flash[a]) : flash[a];
        return ok(12);
      }
      case Op::WritePage:
      case Op::WriteBytes: {
        const std::uint32_t a = Word(in, 0);
        // Both write ops copy 128 bytes from input offset 8 to the address in word 0, with no
        // erase check. Page writes and byte writes are therefore indistinguishable in flash and
        // differ only in their logged Op.
        std::copy(in.begin() + 8, in.begin() + 136, flash.begin() + a);
        return ok(0);
      }
      case Op::ReadId: {
        std::copy(in.begin(), in.end(), out.begin());
        // A nonzero word at offset 8 marks the retry; only then, and only if scripted, is
        // idOnRetry answered instead of manufacturer/device.
        const bool retry = Word(in, 8) != 0;
        const auto id = retry && idOnRetry ? *idOnRetry : std::make_pair(manufacturer, device);
        out[0] = id.first;
        out[4] = id.second;
        return ok(12);
      }
      case Op::Erase:
        // Erase blanks the whole array, whatever the chip size the caller assumes.
        std::fill(flash.begin(), flash.end(), std::uint8_t{0xFF});
        return ok(0);
      case Op::Reset:
      case Op::Prepare:
      case Op::SetMode:
        return ok(0);
      case Op::Identify:
        // The 512-byte identify block goes first and the verdict at 512, so the output needs 513
        // bytes for the verdict to appear.
        std::copy(identify.begin(), identify.end(), out.begin());
        return ok(512);
      case Op::ReadBlock: {
        const std::uint32_t a = Word(in, 0);
        // Up to 256 bytes from the address in word 0; a shorter output gets fewer. There is no
        // verdict byte, and a refusal returns false instead.
        std::copy_n(flash.begin() + a, std::min<std::size_t>(out.size(), 256), out.begin());
        return true;
      }
    }
    // Every Op value returns inside the switch; this line is reached only for a value outside the
    // enumeration.
    return false;
  }

 private:
  std::uint32_t PciValue(std::uint32_t address) const {
    const auto it = pci.find(address);
    return it == pci.end() ? 0xFFFFFFFF : it->second;
  }
  int Slot() const {
    static constexpr std::array<std::uint16_t, 4> bases{0x1F0, 0x170, 0x1E8, 0x168};
    for (int c = 0; c < 4; ++c) {
      // Slot = channel * 2 + 1 when the device byte is 0xB0, else channel * 2. For example, base
      // 0x170 with 0xB0 gives 3, and with any other byte gives 2. A base not in the list gives -1,
      // which matches no drive.
      if (bases[std::size_t(c)] == base_) return c * 2 + (select_ == 0xB0 ? 1 : 0);
    }
    return -1;
  }

  bool nt_;
  std::uint32_t address_ = 0;
  std::uint16_t base_ = 0;
  std::uint8_t select_ = 0;
};

class FakeChannel final : public platform::KernelDriverChannel {
 public:
  // The channel keeps a raw pointer, so the driver must outlive every channel it opened.
  explicit FakeChannel(FakeKernelDriver& driver) : driver_(&driver) {}
  bool request(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
               std::uint32_t& returned) override {
    return driver_->handle(code, in, out, returned);
  }

 private:
  FakeKernelDriver* driver_;
};

inline std::unique_ptr<platform::KernelDriverChannel> FakeKernelDriver::open(
    const std::string& name, int& osError) {
  // The name is logged even when the open fails.
  opened.push_back(name);
  if (!installed) {
    osError = openError;
    return nullptr;
  }
  return std::make_unique<FakeChannel>(*this);
}

}  // namespace zelkor::kdriver::testing
