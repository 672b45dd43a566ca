#pragma once
// A new archive whose bytes are all written, still under its temporary name and not yet
// durable. Making it durable (the costly flush to the medium) and giving it its name are
// left to the owner, so that they can run apart from the writing of the next archive;
// only an archive that is durable takes its name, so a crash never leaves a named,
// incomplete archive.
//
// Ownership: the archive owns its open file; destroying it before Name deletes the
// temporary file. Threading: one thread at a time; it may be handed between threads.

#include <memory>
#include <string>

#include "base/error_code.h"
#include "platform/fs/file_system.h"

namespace talvo {

class UnnamedArchive {
 public:
  UnnamedArchive(std::unique_ptr<platform::File> file, std::u16string temp_path, std::u16string path);
  ~UnnamedArchive();
  UnnamedArchive(const UnnamedArchive&) = delete;
  UnnamedArchive& operator=(const UnnamedArchive&) = delete;

  // Flushes the file to the medium and closes it; the file's error otherwise.
  [[nodiscard]] ErrorCode MakeDurable();
  // Moves the durable file to its name: 183 when a file of that name has appeared, the
  // platform's error otherwise. 1 before MakeDurable.
  [[nodiscard]] ErrorCode Name();
  // Deletes the temporary file (nothing once named).
  void Discard();

  const std::u16string& path() const { return path_; }

 private:
  std::unique_ptr<platform::File> file_;
  std::u16string temp_path_;
  std::u16string path_;
  bool durable_ = false;
  bool named_ = false;
};

}  // namespace talvo
