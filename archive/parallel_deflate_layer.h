#pragma once
// Raw deflate of a writing entry stream on several threads. The data is cut into pieces
// of 128 KiB; a helper deflates each piece with the 32 KiB of data before it as preset
// dictionary and ends it on a byte boundary (a sync flush; the last piece finishes the
// stream), so the pieces joined in order are one deflate stream that every inflater
// reads like one written on a single thread, only a little larger. The helpers also
// compute each piece's CRC-32; the layer joins them in order.
//
// The joined stream goes down in order on the calling thread, so a cipher below sees the
// bytes as from the one-thread layer.
//
// Memory: at most one piece more than there are helpers is in flight (their data, dictionary
// and output), plus one deflate engine per helper that got work.
// Threading: one thread at a time uses the layer, like every layer. Helpers touch only the
// pieces handed to them (guarded by mutex_). Destroying the layer, or TakeEngine, stops
// the helpers and joins them; each finishes the piece it is on first.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "archive/entry_layer.h"
#include "archive/zlib_engine.h"
#include "platform/thread/thread.h"

namespace talvo {

class ParallelDeflateLayer final : public EntryLayer {
 public:
  static constexpr size_t kPieceSize = 131072;
  static constexpr size_t kDictionarySize = 32768;

  // Deflates at `engine`'s level on up to `threads` helpers, started as pieces wait for
  // them. `engine` serves the first helper and is handed back by TakeEngine. When no
  // helper thread can be had, pieces are deflated on the calling thread.
  ParallelDeflateLayer(std::unique_ptr<EntryLayer> below, std::unique_ptr<Deflater> engine, int level,
                       unsigned threads);
  ~ParallelDeflateLayer() override;

  [[nodiscard]] ErrorCode Write(const uint8_t* data, size_t size) override;
  // Deflates the last piece to the end of the stream, writes every piece down in order,
  // then finishes the layers below.
  [[nodiscard]] ErrorCode Finish() override;

  // The CRC-32 and the number of the bytes written down so far: of all the data once
  // Finish has succeeded.
  uint32_t crc() const { return crc_; }
  uint64_t count() const { return count_; }

  // Stops the helpers; the engine for reuse by the next entry, null once taken.
  std::unique_ptr<Deflater> TakeEngine();

 private:
  struct Piece {
    std::vector<uint8_t> data;
    std::vector<uint8_t> dictionary;
    // Not a vector: only the bytes deflate writes are touched, so memory follows the
    // compressed size rather than the worst case.
    std::unique_ptr<uint8_t[]> output;
    size_t output_capacity = 0;
    size_t output_size = 0;
    bool last = false;
    bool done = false;  // guarded by mutex_ while in flight
    ErrorCode error = err::kOk;
    uint32_t crc = 0;
  };

  // Deflates `piece` into its output with `engine` (created at the layer's level when null).
  void DeflatePiece(std::unique_ptr<Deflater>* engine, Piece* piece) const;
  void HelperBody(size_t helper);
  // Queues the piece being filled, or deflates it here when there is no helper.
  void Submit(bool last);
  // Writes down the finished pieces at the head of the order, waiting for the head while
  // more than `limit` pieces are in flight.
  [[nodiscard]] ErrorCode WriteFinished(size_t limit);
  void StopHelpers();
  [[nodiscard]] ErrorCode Fail(ErrorCode error);

  const int level_;
  const unsigned max_helpers_;
  const size_t in_flight_limit_;
  ErrorCode error_ = err::kOk;
  uint32_t crc_ = 0;
  uint64_t count_ = 0;
  std::unique_ptr<Piece> filling_;
  std::vector<uint8_t> tail_;  // the last kDictionarySize bytes before filling_
  std::vector<std::unique_ptr<Piece>> spare_;

  // One engine per helper, each used by its helper alone; engines_[0] also by the calling
  // thread while no helper runs.
  std::vector<std::unique_ptr<Deflater>> engines_;
  std::vector<std::unique_ptr<platform::WorkerThread>> helpers_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable piece_done_;
  std::deque<std::unique_ptr<Piece>> in_flight_;  // guarded by mutex_; in data order
  std::deque<Piece*> queued_;                     // guarded by mutex_; not yet claimed
  unsigned idle_ = 0;                             // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
};

}  // namespace talvo
