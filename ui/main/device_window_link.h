#pragma once
// The main frame as a window of the device: registered in the device's process table with
// the class "TALVO_BACKUP_CLASS" and the title "Talvo Backup", so that other programs find
// it, and answering the messages they send: the start request of another instance
// (WM_COPYDATA with the 24-byte record), WM_ACTIVATE from an instance that brings it to
// the front, WM_COMMAND with a menu command, WM_CLOSE and WM_QUIT.
//
// Threading: the window thread; the messages are read when the client's socket is
// readable (a socket notifier), never while a message is being handled.

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <memory>

#include "platform/process/process_client.h"

namespace talvo::ui {

class MainFrame;

class DeviceWindowLink : public QObject {
  Q_OBJECT

 public:
  // Creates the frame's device window; `client` must outlive the link.
  static ErrorCode Create(platform::ProcessClient* client, MainFrame* frame, std::unique_ptr<DeviceWindowLink>* out);
  ~DeviceWindowLink() override;

  uint32_t hwnd() const { return hwnd_; }

 private:
  DeviceWindowLink(platform::ProcessClient* client, MainFrame* frame) : client_(client), frame_(frame) {}
  bool Handle(const platform::WindowMessage& message, int64_t* result);
  void Read();

  platform::ProcessClient* client_;
  QPointer<MainFrame> frame_;
  uint32_t hwnd_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace talvo::ui
