#pragma once
// Raw inflate of a reading entry stream. The input is refilled from below a buffer at a
// time. At the end of the deflate stream the rest of the entry's data region is drained,
// so that the layers below see their end (the AES code is checked there); later reads
// return nothing. A deflate data error, or data that ends inside the deflate stream,
// gives 0x2000012F. An error from below that comes with bytes (the AES code is checked
// with the last ones) is returned once those bytes have been inflated and delivered, so
// the layer above sees all the data there is.

#include <memory>

#include "archive/entry_layer.h"
#include "archive/zlib_engine.h"

namespace talvo {

class InflateLayer final : public EntryLayer {
 public:
  InflateLayer(std::unique_ptr<EntryLayer> below, std::unique_ptr<Inflater> engine);

  [[nodiscard]] ErrorCode Read(uint8_t* buffer, size_t size, size_t* got) override;
  [[nodiscard]] ErrorCode Finish() override { return err::kOk; }

  std::unique_ptr<Inflater> TakeEngine() { return std::move(engine_); }

 private:
  [[nodiscard]] ErrorCode DrainBelow();

  std::unique_ptr<Inflater> engine_;
  bool ended_ = false;
  bool input_ended_ = false;
  ErrorCode below_error_ = err::kOk;  // met with the last input; returned after it
};

}  // namespace talvo
