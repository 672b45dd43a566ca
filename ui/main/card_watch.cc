/*
 * Polls the names of the inserted storage cards and emits changed() when the list differs from the
 * last one; without a device the list is empty.
 */
#include "ui/main/card_watch.h"

#include "platform/device.h"

namespace talvo::ui {

CardWatch::CardWatch(QObject* parent) : QObject(parent), last_(InsertedCards()) {
  timer_.setInterval(2000);
  connect(&timer_, &QTimer::timeout, this, &CardWatch::Check);
  timer_.start();
}

QStringList CardWatch::InsertedCards() {
  QStringList names;
  if (platform::Device* device = platform::CurrentDevice()) {
    for (const platform::FindData& card : device->FindFlashCards()) names << QString::fromStdU16String(card.name);
  }
  return names;
}

void CardWatch::Check() {
  const QStringList now = InsertedCards();
  if (now == last_) return;
  // Stored before the signal, so a slot that calls Check again compares with the new list.
  last_ = now;
  emit changed();
}

}  // namespace talvo::ui
