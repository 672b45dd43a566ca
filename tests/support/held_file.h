#pragma once
// A device file held open by another process of the device (the platform's peer program),
// for tests of what the program meets when some other program uses a file.

#include <cstdint>
#include <cstdio>
#include <string>

namespace talvo::testing {

class HeldFile {
 public:
  // Starts the peer, which opens `device_path` (UTF-8) on the device at `device_root`
  // with `access` and `share` (creating it when missing), and waits until it reports.
  HeldFile(const std::string& device_root, const std::string& device_path, uint32_t access, uint32_t share);
  ~HeldFile();  // Release()
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // True when the peer holds the file.
  bool held() const { return held_; }
  // Ends the peer, which closes the file.
  void Release();

 private:
  FILE* pipe_ = nullptr;
  bool held_ = false;
};

}  // namespace talvo::testing
