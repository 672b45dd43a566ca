#pragma once
// Creates the next clusters' archives (new, empty, under their temporary names) on a
// thread of its own while the cluster walk fills the open one. On some file systems
// creating a file in a folder that holds many costs far more than filling it; ahead of the
// walk that cost no longer adds to every cluster's.
//
// The walk numbers its clusters one after the other: the thread creates exactly those
// numbers, a few ahead. What the walk does not take is discarded (its temporary file
// deleted), so a stop or an error leaves nothing behind that the walk would not have.
//
// Ownership: the archives are the pool's until taken. Threading: one walk thread calls
// Take; the destructor stops the thread, joins it and discards the rest.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "archive/zip_archive.h"
#include "base/error_code.h"
#include "platform/thread/thread.h"

namespace talvo {

class ClustersAhead {
 public:
  // Creates the archives of cluster numbers `first` to `first` + `count` - 1 of the set at
  // `set_path`, at most `depth` waiting. Null when no thread can be had.
  static std::unique_ptr<ClustersAhead> Start(std::u16string set_path, uint32_t first, uint32_t count,
                                              size_t depth);
  ~ClustersAhead();
  ClustersAhead(const ClustersAhead&) = delete;
  ClustersAhead& operator=(const ClustersAhead&) = delete;

  // The archive of cluster `number` (waiting for it), or in *error what creating it met.
  // False when `number` is not the next one the pool creates, or the pool has created
  // all it was to or stopped after an error: the caller then creates the archive itself.
  bool Take(uint32_t number, std::unique_ptr<ZipArchive>* out, ErrorCode* error);

 private:
  struct Created {
    ErrorCode error = err::kOk;
    std::unique_ptr<ZipArchive> archive;
  };

  ClustersAhead(std::u16string set_path, uint32_t first, uint32_t count, size_t depth)
      : set_path_(std::move(set_path)), depth_(depth), end_(first + count), next_taken_(first), next_created_(first) {}
  void Body();

  const std::u16string set_path_;
  const size_t depth_;
  const uint32_t end_;  // the first number not created here
  std::unique_ptr<platform::WorkerThread> thread_;
  std::mutex mutex_;
  std::condition_variable changed_;  // one thread on either side
  std::deque<Created> created_;      // guarded by mutex_: numbers from next_taken_ on
  uint32_t next_taken_;              // guarded by mutex_
  uint32_t next_created_;            // guarded by mutex_
  bool ended_ = false;               // guarded by mutex_: the thread created its last one
  bool stopping_ = false;            // guarded by mutex_
};

}  // namespace talvo
