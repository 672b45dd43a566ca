/*
 * Decides whether a password fits an archive from the start of its first entry, without decrypting
 * any file data. CheckArchivePassword reads the local header and then tests either the AES
 * verifier or the ZipCrypto header, depending on the entry's method. A backup set is tested the
 * same way through its marker file, whose path SetMarkerPath builds for the functions that write,
 * look for and test it.
 */
#include "archive/archive_password.h"

#include <cstring>
#include <memory>
#include <string>

#include "archive/aes_crypto.h"
#include "archive/buffered_file_stream.h"
#include "archive/single_file_zip.h"
#include "archive/zip_crypto.h"
#include "archive/zip_format.h"
#include "base/byte_order.h"
#include "platform/device.h"

namespace talvo {

ErrorCode CheckArchivePassword(std::u16string_view path, std::u16string_view password,
                               bool* fits) {
  *fits = false;
  std::unique_ptr<BufferedFileStream> file;
  ErrorCode error = BufferedFileStream::Open(path, false, platform::kShareNone,
                                             platform::CreateDisposition::kOpenExisting,
                                             4096, &file);
  if (error != err::kOk) return error;
  uint8_t header[kLocalHeaderSize];
  error = file->ReadFully(header, sizeof(header), err::kZipCorrupted);
  if (error != err::kOk) return error;
  if (GetLe32(header) != kLocalHeaderSignature) return err::kZipCorrupted;
  if ((GetLe16(header + local::kFlags) & kGpEncrypted) == 0) {
    *fits = password.empty();
    return err::kOk;
  }
  // *fits is still false here, so an encrypted entry does not fit the empty password.
  if (password.empty()) return err::kOk;
  std::string password_utf8;
  error = PasswordToUtf8(password, &password_utf8);
  if (error != err::kOk) return error;

  const uint16_t name_length = GetLe16(header + local::kNameLength);
  const uint16_t extra_length = GetLe16(header + local::kExtraLength);
  if (GetLe16(header + local::kMethod) == kMethodAes) {
    uint8_t extra[kAesExtraFieldSize];
    uint8_t salt_and_verifier[kAesHeaderSize];
    // This branch relies on the AES field being the whole extra data, since the salt is read
    // straight after it.
    error = file->Seek(kLocalHeaderSize + name_length);
    if (error == err::kOk) error = file->ReadFully(extra, sizeof(extra), err::kZipCorrupted);
    uint16_t method = 0;
    if (error == err::kOk) error = ParseAesExtraField(extra, &method);
    if (error == err::kOk) {
      error = file->ReadFully(salt_and_verifier, sizeof(salt_and_verifier), err::kZipCorrupted);
    }
    if (error != err::kOk) return error;
    AesSalt salt{};
    std::memcpy(salt.data(), salt_and_verifier, salt.size());
    AesVerifier verifier{};
    AesContext context;
    // The context serves only to derive the verifier and is then dropped. A match of two bytes is
    // strong evidence but no proof: about one wrong password in 65536 fits too.
    error = AesInit(&context, password_utf8, salt, &verifier);
    if (error == kAesPasswordTooLong) return kPasswordTooLong;
    if (error != err::kOk) return error;
    *fits = std::memcmp(verifier.data(), salt_and_verifier + salt.size(), verifier.size()) == 0;
    return err::kOk;
  }
  ZipCryptoHeader encryption_header{};
  // Unlike the AES branch, this one skips the extra data by its stated length, whatever it holds.
  error = file->Seek(kLocalHeaderSize + name_length + extra_length);
  if (error == err::kOk) {
    error = file->ReadFully(encryption_header.data(), encryption_header.size(), err::kZipTruncated);
  }
  if (error != err::kOk) return error;
  ZipCryptoKeys keys = InitZipCryptoKeys(password_utf8);
  *fits = TestZipCryptoHeader(&keys, encryption_header, GetLe16(header + local::kTime)) ==
          err::kOk;
  return err::kOk;
}

std::u16string SetMarkerPath(std::u16string_view set_folder) {
  std::u16string path(set_folder);
  // C:\set gives C:\set\project.tbenc. A folder ending in either slash gets no second one, and an
  // empty folder gives \project.tbenc.
  if (path.empty() || (path.back() != u'\\' && path.back() != u'/')) path += u'\\';
  path += kSetMarkerName;
  return path;
}

bool CheckSetPassword(std::u16string_view set_folder, std::u16string_view password) {
  bool fits = false;
  const ErrorCode error = CheckArchivePassword(SetMarkerPath(set_folder), password, &fits);
  // A set without a marker accepts every password, while a damaged marker or one that cannot be
  // opened for another reason falls through to false.
  if (error == err::kFileNotFound || error == err::kInvalidParameter) return true;
  return error == err::kOk && fits;
}

bool SetHasMarker(std::u16string_view set_folder) {
  uint32_t attributes = 0;
  // Any error, not just a missing file, counts as no marker.
  return platform::CurrentDevice()->files().GetAttributes(SetMarkerPath(set_folder), &attributes) == err::kOk;
}

ErrorCode WriteSetMarker(std::u16string_view set_folder, std::u16string_view password) {
  if (password.empty()) return err::kOk;
  ZipFileInfo info;
  info.mask = kInfoAttributes;
  info.attributes = 0;
  info.size = 1;  // so that the entry qualifies for encryption
  std::unique_ptr<SingleFileZip> zip;
  const ErrorCode error = SingleFileZip::Create(SetMarkerPath(set_folder), kSetMarkerName, info,
                                                password, 0, false, true, &zip);
  if (error != err::kOk) return error;
  // No data is written before this call; a password test needs only the headers.
  return zip->Finish(nullptr, false);
}

}  // namespace talvo
