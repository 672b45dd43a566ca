// The device's small text files that the program and the device read: the exceptions
// file of stopping applications and the shell's shortcuts. Any bytes give lists or a
// refusal, never a crash; parsed entries hold no line ends, and a parsed shortcut names a
// program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "device/stop_exceptions.h"
#include "platform/power/device_restart.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const StopExceptions e = ParseStopExceptions(bytes);
  for (const auto* list : {&e.processes, &e.services}) {
    for (const std::u16string& entry : *list) {
      if (entry.empty() || entry.find(u'\n') != std::u16string::npos) std::abort();
    }
  }
  std::u16string program, arguments;
  if (platform::ParseShortcut(AnsiToUtf16(bytes), &program, &arguments) && program.empty()) std::abort();
  return 0;
}
