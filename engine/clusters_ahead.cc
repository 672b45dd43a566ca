#include "engine/clusters_ahead.h"

#include <new>

#include "project/set_archives.h"

namespace talvo {

std::unique_ptr<ClustersAhead> ClustersAhead::Start(std::u16string set_path, uint32_t first, uint32_t count,
                                                    size_t depth) {
  if (count == 0) return nullptr;
  std::unique_ptr<ClustersAhead> pool(
      new (std::nothrow) ClustersAhead(std::move(set_path), first, count, depth > 0 ? depth : 1));
  if (!pool) return nullptr;
  ClustersAhead* self = pool.get();
  if (platform::WorkerThread::Create([self] { self->Body(); }, &pool->thread_) != err::kOk) return nullptr;
  pool->thread_->Resume();
  return pool;
}

ClustersAhead::~ClustersAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.reset();  // joins
  for (Created& created : created_) {
    if (created.archive) (void)DestroyZip(std::move(created.archive), true);  // deletes the temporary file
  }
}

void ClustersAhead::Body() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || created_.size() < depth_; });
    if (stopping_) return;
    if (next_created_ == end_) {
      ended_ = true;
      changed_.notify_all();
      return;
    }
    const uint32_t number = next_created_++;
    lock.unlock();
    Created created;
    created.error = CreateZip(ArchivePath(set_path_, number, false), true, &created.archive);
    lock.lock();
    const bool failed = created.error != err::kOk;
    created_.push_back(std::move(created));
    changed_.notify_all();
    if (failed) {
      // The walk meets the error when it gets to this number; nothing after it is made.
      ended_ = true;
      return;
    }
  }
}

bool ClustersAhead::Take(uint32_t number, std::unique_ptr<ZipArchive>* out, ErrorCode* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (number != next_taken_) {
    // Out of step: the caller creates its clusters itself from now on.
    stopping_ = true;
    changed_.notify_all();
    return false;
  }
  changed_.wait(lock, [this] { return !created_.empty() || ended_ || stopping_; });
  if (created_.empty()) return false;
  Created created = std::move(created_.front());
  created_.pop_front();
  ++next_taken_;
  changed_.notify_all();
  *error = created.error;
  *out = std::move(created.archive);
  return true;
}

}  // namespace talvo
