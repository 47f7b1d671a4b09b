// Run inside the guest: resets the packet device at a task-file base through the Linux port
// I/O service and prints what it answers: the ready flag, the signature in the cylinder
// registers, and the model of IDENTIFY PACKET DEVICE. Exit code 0 when the signature is there.
//   port_signature_probe BASE(hex) DEVICE(0|1)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/linux_port_io.h"

namespace {

using zelkor::platform::LinuxPortIo;

bool WaitNotBusy(LinuxPortIo& ports, std::uint16_t base, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  while (std::chrono::steady_clock::now() < deadline) {
    if (!(ports.inByte(base + 7) & 0x80)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: port_signature_probe BASE DEVICE\n");
    return 2;
  }
  const auto base = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 16));
  const std::uint8_t select = std::atoi(argv[2]) ? 0xB0 : 0xA0;
  LinuxPortIo ports;
  std::printf("ready %d\n", ports.ready() ? 1 : 0);
  if (!ports.ready()) return 1;

  ports.outByte(base + 6, select);
  for (int offset : {1, 2, 4, 5}) ports.outByte(std::uint16_t(base + offset), 0);
  ports.outByte(base + 7, 0x08);  // DEVICE RESET
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool settled = WaitNotBusy(ports, base, 5.0);
  const int low = ports.inByte(base + 4);
  const int high = ports.inByte(base + 5);
  std::printf("settled %d signature %02X %02X\n", settled ? 1 : 0, low, high);
  if (low != 0x14 || high != 0xEB) return 1;

  ports.outByte(base + 6, select);
  ports.outByte(base + 7, 0xA1);  // IDENTIFY PACKET DEVICE
  if (!WaitNotBusy(ports, base, 5.0) || !(ports.inByte(base + 7) & 0x08)) {
    std::printf("no identify data\n");
    return 1;
  }
  std::string model;
  for (int i = 0; i < 256; ++i) {
    const std::uint16_t word = ports.inWord(base);
    if (i >= 27 && i < 47) {
      model += char(word >> 8);
      model += char(word & 0xFF);
    }
  }
  std::printf("model \"%s\"\n", model.c_str());
  return 0;
}
