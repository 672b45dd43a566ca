#include "engine/archive_committer.h"

#include <new>

#include "engine/archive_commit_hook.h"

namespace talvo {
namespace {

// Enough archives in flight to keep the medium busy, few enough to bound the open files
// and temporary names.
constexpr size_t kMaxUnflushed = 24;

}  // namespace

std::unique_ptr<ArchiveCommitter> ArchiveCommitter::Start(unsigned threads, OperationProgress* progress) {
  if (threads == 0) return nullptr;
  std::unique_ptr<ArchiveCommitter> committer(new (std::nothrow) ArchiveCommitter(progress));
  if (!committer) return nullptr;
  ArchiveCommitter* self = committer.get();
  for (unsigned i = 0; i < threads; ++i) {
    std::unique_ptr<platform::WorkerThread> thread;
    if (platform::WorkerThread::Create([self] { self->ThreadBody(); }, &thread) != err::kOk) break;
    committer->threads_.push_back(std::move(thread));
  }
  if (committer->threads_.empty()) return nullptr;
  for (auto& thread : committer->threads_) thread->Resume();
  return committer;
}

ArchiveCommitter::~ArchiveCommitter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
    abandoned_ = true;
  }
  work_ready_.notify_all();
  threads_.clear();  // joins; the archives still held are deleted with the list
}

void ArchiveCommitter::Submit(std::unique_ptr<UnnamedArchive> archive) {
  std::unique_lock<std::mutex> lock(mutex_);
  worker_wakes_.wait(lock, [this] { return unflushed_ < kMaxUnflushed; });
  jobs_.emplace_back();
  jobs_.back().archive = std::move(archive);
  ++unflushed_;
  work_ready_.notify_one();
}

std::vector<ErrorCode> ArchiveCommitter::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    work_ready_.notify_all();
    worker_wakes_.wait(lock, [this] { return jobs_.empty(); });
  }
  threads_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  return outcomes_;
}

void ArchiveCommitter::ThreadBody() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    for (Job& candidate : jobs_) {
      if (candidate.state == Job::State::kWaiting) {
        job = &candidate;
        break;
      }
    }
    if (job == nullptr) {
      if (finishing_ && jobs_.empty()) return;
      work_ready_.wait(lock);
      continue;
    }
    // A deque keeps its elements in place while others are added at the back and the
    // named ones leave at the front; this one leaves only once it is done.
    job->state = Job::State::kFlushing;
    UnnamedArchive* archive = job->archive.get();
    lock.unlock();
    const ErrorCode error = archive->MakeDurable();
    lock.lock();
    job->error = error;
    job->state = Job::State::kDurable;
    --unflushed_;
    worker_wakes_.notify_one();  // room for Submit
    NameReady(&lock);
  }
}

void ArchiveCommitter::NameReady(std::unique_lock<std::mutex>* lock) {
  if (naming_) return;  // that thread takes this archive too once it gets there
  naming_ = true;
  while (!jobs_.empty() && jobs_.front().state == Job::State::kDurable) {
    Job& job = jobs_.front();
    UnnamedArchive* archive = job.archive.get();
    ErrorCode error = job.error;
    if (error == err::kOk && abandoned_) error = err::kAborted;
    lock->unlock();
    if (error == err::kOk && !stopped_) {
      const ErrorCode stop = StopCodeOf(progress_);
      if (stop != err::kOk) {
        stopped_ = true;  // only this thread, which is naming, writes it
        stop_code_ = stop;
      }
    }
    if (error == err::kOk && stopped_) error = stop_code_;
    if (error == err::kOk) error = archive->Name();
    if (error == err::kOk) {
      ReportArchiveCommitted(archive->path());
    } else {
      archive->Discard();
    }
    lock->lock();
    outcomes_.push_back(error);
    jobs_.pop_front();
    if (jobs_.empty()) {
      worker_wakes_.notify_one();  // Finish may be waiting
      if (finishing_) work_ready_.notify_all();  // the threads end
    }
  }
  naming_ = false;
}

}  // namespace talvo
