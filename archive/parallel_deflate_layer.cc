/*
 * Splits an entry's data into pieces that helper threads deflate side by side, and joins the
 * results into one deflate stream for the layer below. The calling thread fills a piece, queues it
 * through Submit, and in WriteFinished passes finished pieces down in the order they were
 * submitted, whichever helper finishes first. The mutex guards the two queues, the idle count, the
 * stop flag and, once helpers run, each piece's done flag; the CRC, byte count and first error
 * belong to the calling thread alone. Finish has to come before TakeEngine, which ends the helpers
 * for good.
 */
#include "archive/parallel_deflate_layer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/zip_format.h"

namespace talvo {

ParallelDeflateLayer::ParallelDeflateLayer(std::unique_ptr<EntryLayer> below, std::unique_ptr<Deflater> engine,
                                           int level, unsigned threads)
    : EntryLayer(std::move(below)),
      level_(level),
      max_helpers_(std::max(threads, 1u)),
      in_flight_limit_(static_cast<size_t>(std::max(threads, 1u)) + 1) {
  engines_.resize(max_helpers_);
  engines_[0] = std::move(engine);
}

ParallelDeflateLayer::~ParallelDeflateLayer() { StopHelpers(); }

// Helpers leave without emptying the queue, so pieces still waiting stay undeflated. The lock is
// released before the join because a helper needs it to wake up and see stopping_.
void ParallelDeflateLayer::StopHelpers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  helpers_.clear();  // joins
}

// Helper 0 works on engines_[0], so the helpers are joined before that engine is moved out.
std::unique_ptr<Deflater> ParallelDeflateLayer::TakeEngine() {
  StopHelpers();
  return std::move(engines_[0]);
}

ErrorCode ParallelDeflateLayer::Fail(ErrorCode error) {
  if (error_ == err::kOk) error_ = error;
  return error_;
}

// Runs without the lock: until done is set, the piece and the engine belong to the thread
// deflating it. Failures are left in piece->error for WriteFinished to report.
void ParallelDeflateLayer::DeflatePiece(std::unique_ptr<Deflater>* engine, Piece* piece) const {
  piece->crc = static_cast<uint32_t>(crc32_z(0, piece->data.data(), piece->data.size()));
  if (!*engine) {
    piece->error = Deflater::Create(level_, engine);
    if (piece->error != err::kOk) return;
  }
  z_stream* z = (*engine)->stream();
  int status = deflateReset(z);
  // The dictionary is the end of the preceding data, so matches can reach back across the border
  // between pieces. An inflater already has those bytes in its window.
  if (status == Z_OK && !piece->dictionary.empty()) {
    status = deflateSetDictionary(z, piece->dictionary.data(), static_cast<uInt>(piece->dictionary.size()));
  }
  if (status != Z_OK) {
    piece->error = ZlibError(status);
    return;
  }
  // Room for the worst case of the data and the flush marker; more only if zlib asks.
  const size_t bound = deflateBound(z, static_cast<uLong>(piece->data.size())) + 16;
  if (piece->output_capacity < bound) {
    piece->output.reset(new (std::nothrow) uint8_t[bound]);
    piece->output_capacity = piece->output ? bound : 0;
    if (!piece->output) {
      piece->error = err::kNotEnoughMemory;
      return;
    }
  }
  z->next_in = piece->data.data();
  z->avail_in = static_cast<uInt>(piece->data.size());
  z->next_out = piece->output.get();
  z->avail_out = static_cast<uInt>(piece->output_capacity);
  // Z_SYNC_FLUSH ends a piece on a byte boundary without a final block, so outputs can simply be
  // appended; only the last piece closes the stream.
  const int flush = piece->last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    status = deflate(z, flush);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      piece->error = ZlibError(status);
      return;
    }
    // A flush is complete only if room is left over; a full buffer may mean that zlib still holds
    // output. Z_BUF_ERROR just means no progress was possible.
    if (piece->last ? status == Z_STREAM_END : (z->avail_in == 0 && z->avail_out > 0)) break;
    if (z->avail_out == 0) {
      // The buffer is full here, so used is its whole capacity: 1000 bytes become 2000, and output
      // goes on at offset 1000 with 1000 free.
      const size_t used = piece->output_capacity;
      std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[used * 2]);
      if (!larger) {
        piece->error = err::kNotEnoughMemory;
        return;
      }
      std::memcpy(larger.get(), piece->output.get(), used);
      piece->output = std::move(larger);
      piece->output_capacity = used * 2;
      z->next_out = piece->output.get() + used;
      z->avail_out = static_cast<uInt>(used);
    }
  }
  piece->output_size = piece->output_capacity - z->avail_out;
}

void ParallelDeflateLayer::HelperBody(size_t helper) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    work_ready_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    --idle_;
    if (stopping_) return;
    Piece* piece = queued_.front();
    queued_.pop_front();
    lock.unlock();
    DeflatePiece(&engines_[helper], piece);
    lock.lock();
    piece->done = true;
    piece_done_.notify_all();
  }
}

void ParallelDeflateLayer::Submit(bool last) {
  std::unique_ptr<Piece> piece = std::move(filling_);
  piece->last = last;
  piece->done = false;
  piece->error = err::kOk;
  // Must precede the update of tail_, which still holds the end of the previous piece.
  piece->dictionary.assign(tail_.begin(), tail_.end());
  // Only full pieces precede others, so the tail is always a whole dictionary's worth.
  const size_t keep = std::min(piece->data.size(), kDictionarySize);
  tail_.assign(piece->data.end() - static_cast<std::ptrdiff_t>(keep), piece->data.end());
  Piece* raw = piece.get();
  bool start_helper = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Another helper is started only when none is waiting for work, so short entries need few
    // threads.
    start_helper = idle_ == 0 && helpers_.size() < max_helpers_;
  }
  if (start_helper) {
    std::unique_ptr<platform::WorkerThread> thread;
    // The index doubles as the engine slot, giving each helper an engine of its own.
    const size_t index = helpers_.size();
    if (platform::WorkerThread::Create([this, index] { HelperBody(index); }, &thread) == err::kOk) {
      helpers_.push_back(std::move(thread));
      helpers_.back()->Resume();
    }
  }
  if (helpers_.empty()) {
    // No thread to be had: the piece is deflated here, which keeps the stream whole.
    DeflatePiece(&engines_[0], raw);
    raw->done = true;
    std::lock_guard<std::mutex> lock(mutex_);
    in_flight_.push_back(std::move(piece));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in_flight_.push_back(std::move(piece));
    // The queue holds a bare pointer; in_flight_ owns the piece and keeps it until done is set.
    queued_.push_back(raw);
  }
  work_ready_.notify_one();
}

// Writes out every finished piece at the head, and waits for an unfinished head only while more
// than `limit` pieces are in flight. With 4 threads Write passes 4, so a fifth piece waits for the
// oldest; Finish passes 0 to drain all.
ErrorCode ParallelDeflateLayer::WriteFinished(size_t limit) {
  for (;;) {
    std::unique_ptr<Piece> head;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (in_flight_.empty()) return err::kOk;
      if (!in_flight_.front()->done) {
        if (in_flight_.size() <= limit) return err::kOk;
        piece_done_.wait(lock, [this] { return in_flight_.front()->done; });
      }
      head = std::move(in_flight_.front());
      in_flight_.pop_front();
    }
    if (head->error != err::kOk) return Fail(head->error);
    // Each piece's CRC starts from 0, so combining needs the piece's length and must follow stream
    // order.
    crc_ = static_cast<uint32_t>(crc32_combine(crc_, head->crc, static_cast<z_off_t>(head->data.size())));
    count_ += head->data.size();
    const ErrorCode error = below_->Write(head->output.get(), head->output_size);
    if (error != err::kOk) return Fail(error);
    head->data.clear();
    spare_.push_back(std::move(head));
  }
}

ErrorCode ParallelDeflateLayer::Write(const uint8_t* data, size_t size) {
  if (error_ != err::kOk) return error_;
  while (size > 0) {
    if (filling_ && filling_->data.size() == kPieceSize) {
      // A full piece goes only once more data follows: the last one must finish the stream.
      Submit(false);
      const ErrorCode error = WriteFinished(in_flight_limit_ - 1);
      if (error != err::kOk) return error;
    }
    if (!filling_) {
      if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
      } else {
        filling_ = std::make_unique<Piece>();
        filling_->data.reserve(kPieceSize);
      }
    }
    const size_t take = std::min(size, kPieceSize - filling_->data.size());
    filling_->data.insert(filling_->data.end(), data, data + take);
    data += take;
    size -= take;
  }
  return err::kOk;
}

ErrorCode ParallelDeflateLayer::Finish() {
  if (error_ != err::kOk) return error_;
  // An entry without data still needs an empty last piece to produce a terminated deflate stream.
  if (!filling_) filling_ = std::make_unique<Piece>();
  Submit(true);
  const ErrorCode error = WriteFinished(0);
  if (error != err::kOk) return error;
  return below_->Finish();
}

}  // namespace talvo
