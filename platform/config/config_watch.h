#pragma once
// Tells whether a file in a folder may have changed, without looking at the file: an
// inotify watch of the folder, whose queue is read without waiting. Whoever replaces the
// file (a rename onto it, as the device writes it), rewrites it in place and closes it,
// or deletes it, from this process or another, shows in the queue.
//
// Threading: MayHaveChanged may be called from any thread; a change is reported to one
// caller, the one that read it from the queue.

#include <atomic>
#include <memory>
#include <string>

namespace talvo::platform {

class ConfigWatch {
 public:
  // Null when the host gives no watch (inotify missing or its limits reached): the
  // caller then compares the file itself each time.
  static std::unique_ptr<ConfigWatch> Start(const std::string& folder, const std::string& file_name);
  ~ConfigWatch();
  ConfigWatch(const ConfigWatch&) = delete;
  ConfigWatch& operator=(const ConfigWatch&) = delete;

  // True when the file was replaced, written, moved or deleted since the last call that
  // answered true (or since Start); also when the queue overflowed or the watch was lost
  // (the folder removed), after which every call answers true.
  bool MayHaveChanged();

 private:
  ConfigWatch(int fd, std::string file_name) : fd_(fd), file_name_(std::move(file_name)) {}

  const int fd_;
  const std::string file_name_;
  std::atomic<bool> blind_{false};  // the watch is lost: every call answers true
};

}  // namespace talvo::platform
