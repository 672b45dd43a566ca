// A second process for the platform tests: opens a device and performs one request given on
// the command line, so tests can see what another process of the device observes.
//   peer DEVICE hold PATH ACCESS SHARE   open the file, print "open <code>", wait for stdin EOF
//   peer DEVICE open PATH ACCESS SHARE   print the result of opening the file
//   peer DEVICE regget ROOT KEY NAME     print type and hex data of a registry value
//   peer DEVICE regset ROOT KEY NAME HEX set a REG_BINARY value
//   peer DEVICE mutex NAME               take the named mutex, print "mutex <result>" and end
//                                        without releasing it, as a crashing owner does
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "base/text.h"
#include "platform/device.h"
#include "platform/sync/named_mutex.h"

using namespace talvo;
using namespace talvo::platform;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::unique_ptr<Device> device;
  if (ErrorCode e = Device::Open(argv[1], &device)) {
    std::printf("device %u\n", e);
    return 1;
  }
  const std::string op = argv[2];
  if ((op == "hold" || op == "open") && argc == 6) {
    std::unique_ptr<File> f;
    const ErrorCode e = device->files().CreateFile(
        FromUtf8(argv[3]), static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)),
        static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0)), CreateDisposition::kOpenAlways, 0, &f);
    std::printf("open %u\n", e);
    std::fflush(stdout);
    if (op == "hold") {
      std::string line;
      while (std::getline(std::cin, line)) {
      }
    }
    return 0;
  }
  if (op == "regget" && argc == 6) {
    RegValue v;
    const ErrorCode e = device->registry().GetValue(static_cast<RegRoot>(std::strtoul(argv[3], nullptr, 0)),
                                                    FromUtf8(argv[4]), FromUtf8(argv[5]), &v);
    std::printf("%u %u ", e, v.type);
    for (uint8_t b : v.data) std::printf("%02x", b);
    std::printf("\n");
    return 0;
  }
  if (op == "regset" && argc == 7) {
    std::string hex = argv[6];
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    const ErrorCode e = device->registry().PutValue(static_cast<RegRoot>(std::strtoul(argv[3], nullptr, 0)),
                                                    FromUtf8(argv[4]), FromUtf8(argv[5]), kRegBinary,
                                                    bytes.data(), bytes.size());
    std::printf("%u\n", e);
    return 0;
  }
  if (op == "card" && argc == 5) {
    // card NAME yes|no: adds the card when the device lacks it, then inserts or ejects it.
    const std::u16string name = FromUtf8(argv[3]);
    bool known = false;
    for (const CardConfig& c : device->cards()) known = known || c.folder_name == name;
    if (!known) {
      CardConfig card;
      card.folder_name = name;
      if (device->AddCard(card) != 0) return 1;
    }
    return device->SetCardInserted(name, std::string(argv[4]) == "yes") == 0 ? 0 : 1;
  }
  if (op == "mutex" && argc == 4) {
    std::unique_ptr<NamedMutex> mutex;
    bool existed = false;
    if (NamedMutex::Create(*device, FromUtf8(argv[3]), false, &mutex, &existed) != 0) return 1;
    std::printf("mutex %d\n", static_cast<int>(mutex->Wait(0)));
    std::fflush(stdout);
    _exit(0);
  }
  return 2;
}
