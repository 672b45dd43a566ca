/*
 * Turns the text file of the user's exceptions into two lists of names, and creates that file from
 * a commented template when it is first opened for editing. Loading derives the path from the
 * program's own, gathers the bytes and hands them to the parser, which walks them line by line
 * while a section number decides which list an entry joins. No state outlives a call. A failed
 * load gives empty lists, so the caller cannot tell a missing file from one without entries.
 */
#include "device/stop_exceptions.h"

#include <memory>

#include "base/text.h"
#include "platform/device.h"

namespace talvo {
namespace {

constexpr size_t kChunk = 4096;

// Folds A to Z only, so bytes outside ASCII must match exactly, whatever the locale.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// `section` lives in the caller and carries over from line to line: 1 sends entries to
// `processes`, 2 to `services`, and 0, the value before the first header, drops them.
void TakeLine(std::string_view line, int* section, StopExceptions* out) {
  // Without this, a header in a CRLF file would be one byte too long to match.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '#' || line[0] == ';') return;
  if (line[0] == '[') {
    *section = SameAscii(line, "[NoStopApp]") ? 1 : SameAscii(line, "[NoStopService]") ? 2 : 0;
    return;
  }
  if (*section == 1) out->processes.push_back(AnsiToUtf16(line));
  if (*section == 2) out->services.push_back(AnsiToUtf16(line));
}

// Apart from blank lines and the two headers, each line starts with '#', so a newly written file
// parses to empty lists.
const char* const kDefaultLines[] = {
    "#SAVE ALWAYS AS TXT FILE", "", "#Lines starting with # character are", "#treated as comments.", "",
    "[NoStopApp]", "#List apps that won't be stopped.", "#", "#These apps are never stopped:", "#NK.exe",
    "#filesys.exe", "#shell32.exe", "#device.exe", "#gwes.exe", "#services.exe", "#cprog.exe", "#connmgr.exe",
    "#srvtrust.exe", "#Biotouch.exe", "#BatteryIndicator.exe", "#KeypadStatusIndicator.exe", "#rapiclnt",
    "#edm.exe", "#edm2.exe", "", "[NoStopService]", "#List services that won't be stopped.",
    "#Services are in Registry", "#  HKEY_LOCAL_MACHINE\\Services", "#", "#Services never stopped:", "#CallerID",
    "#SNAPI", "#NOTIFY", "#LASSD", "#DTPT", "#credsvc", "#BTHIDSvc", "#USSD", "#SMSReceiver", "#HandsFree",
    "#BTIcon", "#ScreenRotate", "#HTTPD", "#MSMQD", "#OBEX", "#UssdNoteSvc", "#BarringService", "#BthAsPlugin",
    "#USSD_Service", "#BTAGSVC", "#AUROUTER", "#Speaker", "#RefreshDlg", "#HTCDispSrvc", "#EnlargeStartMenu",
    "#AltKeys", "#TaskManager", "#SWMMGMTSERVICE", "#KeyPad", "#PushInternetEngine", "#Trusted",
};

}  // namespace

StopExceptions ParseStopExceptions(std::string_view bytes) {
  StopExceptions out;
  int section = 0;
  // The file is read in chunks of 4096 bytes; a line that fills a whole chunk ends it.
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t lf = bytes.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    // 4095 bytes still pass, 4096 do not; a carriage return counts towards the length.
    if (end - pos >= kChunk) return out;
    TakeLine(bytes.substr(pos, end - pos), &section, &out);
    // For a last line without a line feed this gives size + 1, which ends the loop.
    pos = end + 1;
  }
  return out;
}

std::u16string StopExceptionsPath(std::u16string_view program_path) {
  const size_t slash = program_path.rfind(u'\\');
  // The backslash is kept: "\Apps\a.exe" gives "\Apps\". A path without one falls back to the
  // root.
  const std::u16string folder(slash == std::u16string_view::npos ? u"\\" : program_path.substr(0, slash + 1));
  return folder + std::u16string(kStopExceptionsFile);
}

StopExceptions LoadStopExceptions(platform::Device& device, std::u16string_view program_path) {
  std::unique_ptr<platform::File> file;
  if (device.files().CreateFile(StopExceptionsPath(program_path), platform::kGenericRead, platform::kShareRead,
                                platform::CreateDisposition::kOpenExisting, 0, &file) != err::kOk) {
    return {};
  }
  std::string bytes;
  char chunk[kChunk];
  for (;;) {
    uint32_t read = 0;
    // A read error also drops the bytes gathered so far, so a partial list is never returned.
    if (file->Read(chunk, sizeof chunk, &read) != err::kOk) return {};
    if (read == 0) break;
    bytes.append(chunk, read);
    // Nothing after an over-long line is read, so reading may stop there too.
    const size_t lf = bytes.rfind('\n');
    if (bytes.size() - (lf == std::string::npos ? 0 : lf + 1) >= kChunk) break;
  }
  return ParseStopExceptions(bytes);
}

std::string DefaultStopExceptionsText() {
  std::string text;
  for (const char* line : kDefaultLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void EditStopExceptions(platform::Device& device, std::u16string_view program_path, OpenWithWordProcessor open) {
  const std::u16string path = StopExceptionsPath(program_path);
  platform::FindData info;
  // Any other error leaves the file alone; only a definite "not found" leads to a new one.
  if (device.files().GetInfo(path, &info) == err::kFileNotFound) {
    std::unique_ptr<platform::File> file;
    if (device.files().CreateFile(path, platform::kGenericWrite, platform::kShareNone,
                                  platform::CreateDisposition::kCreateNew, 0, &file) == err::kOk) {
      const std::string text = DefaultStopExceptionsText();
      uint32_t written = 0;
      (void)file->Write(text.data(), static_cast<uint32_t>(text.size()), &written);  // the editor shows what is there
      (void)file->Close();
    }
  }
  // Runs even when the file could not be created.
  if (open != nullptr) open(u"pword.exe", path);
}

}  // namespace talvo
