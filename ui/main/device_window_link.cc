/*
 * Connects the device's window messages to the Qt main frame. Create registers the window,
 * installs Handle as the client's handler and watches the client's socket; Read then dispatches
 * what has arrived, which leads back into Handle. Requests that could open a dialog or close the
 * frame are put off to the event loop, so the sender gets its answer first.
 */
#include "ui/main/device_window_link.h"

#include <QTimer>

#include "core/trace_log.h"
#include "schedule/device_link.h"
#include "schedule/startup.h"
#include "ui/main/main_frame.h"

namespace talvo::ui {

ErrorCode DeviceWindowLink::Create(platform::ProcessClient* client, MainFrame* frame,
                                   std::unique_ptr<DeviceWindowLink>* out) {
  std::unique_ptr<DeviceWindowLink> link(new DeviceWindowLink(client, frame));
  // On failure the half-built link is destroyed and `out` stays untouched.
  if (ErrorCode e = client->CreateWindow(kMainWindowClass, kApplicationTitle, 0, &link->hwnd_)) return e;
  // The raw pointer stays valid when the unique_ptr moves to the caller; the destructor removes
  // the handler before the object goes.
  client->SetHandler([raw = link.get()](const platform::WindowMessage& m, int64_t* result) {
    return raw->Handle(m, result);
  });
  link->notifier_ = std::make_unique<QSocketNotifier>(client->fd(), QSocketNotifier::Read);
  connect(link->notifier_.get(), &QSocketNotifier::activated, link.get(), &DeviceWindowLink::Read);
  *out = std::move(link);
  return err::kOk;
}

DeviceWindowLink::~DeviceWindowLink() {
  // The notifier goes first so that no further Read starts, then the handler, and only then the
  // window.
  notifier_.reset();
  client_->SetHandler(nullptr);
  if (hwnd_ != 0) (void)client_->DestroyWindow(hwnd_);
}

void DeviceWindowLink::Read() {
  // A message may open windows with event loops of their own; the socket waits meanwhile.
  notifier_->setEnabled(false);
  (void)client_->Dispatch();
  if (notifier_ == nullptr) return;
  notifier_->setEnabled(true);
  if (client_->quit_requested() && frame_ != nullptr) frame_->close();
}

bool DeviceWindowLink::Handle(const platform::WindowMessage& message, int64_t* result) {
  if (frame_ == nullptr || message.hwnd != hwnd_) return false;
  *result = 0;
  switch (message.message) {
    case platform::kWmCopyData: {
      StartRequest request;
      // A malformed record is still answered, with result 0; 1 tells the sender that the request
      // was taken.
      if (!StartRequestFromBytes(message.data, &request)) {
        TraceLog::log(0, u"WM_COPYDATA of %u bytes ignored\n", static_cast<uint32_t>(message.data.size()));
        return true;
      }
      frame_->OnStartRequest(request);
      *result = 1;
      return true;
    }
    case kWmActivate:
      TraceLog::log(2, u"Brought to the front\n");
      frame_->raise();
      frame_->activateWindow();
      return true;
    // Only the low 16 bits are the command: a wparam of 0x00018000 gives 0x8000, which is
    // cmd::kExit.
    case platform::kWmCommand:
      // After the answer, so that the sender never waits for a dialog the command opens.
      QTimer::singleShot(0, frame_.data(), [frame = frame_, id = static_cast<uint32_t>(message.wparam & 0xFFFF)] {
        if (frame != nullptr) frame->OnCommand(id);
      });
      return true;
    case platform::kWmClose:
      QTimer::singleShot(0, frame_.data(), [frame = frame_] {
        if (frame != nullptr) frame->close();
      });
      return true;
    default:
      return false;
  }
}

}  // namespace talvo::ui
