#pragma once
// The central directory record of an entry being written, built when the entry is
// added, and the local header and extra field written from it.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/zip_entry.h"
#include "archive/zip_format.h"

namespace talvo {

// The record of a new entry: versions 20, attributes when the info gives them (masked
// with 0x37), the info's time or `now` when it gives none or zero, the level bits of the
// flags, and method 8 for levels from 1, else 0. Sizes and CRC stay 0.
CentralRecord BuildEntryRecord(const ZipFileInfo& info, int level, FileTime now);

// Whether an entry with these settings is encrypted: a password, not a folder, and not
// declared empty.
bool EntryQualifiesForEncryption(const ZipFileInfo& info, bool has_password);

// Turns the record into that of an encrypted entry (flag bit 0; AES: method 99 and the
// 11-byte extra field; traditional: flag bit 3 for the data descriptor) and marks the
// entry.
void MarkEntryEncrypted(CentralRecord* record, ZipEntry* entry, bool aes);

// The bytes of the local header: the header from the record, the name, and the AES
// extra field for AES entries.
std::vector<uint8_t> LocalHeaderBytes(const CentralRecord& record, const std::string& name_utf8,
                                      bool aes, uint16_t real_method);

// The central record followed by the name and, for AES entries, the extra field.
std::vector<uint8_t> CentralRecordBytes(const CentralRecord& record, const std::string& name_utf8,
                                        bool aes, uint16_t real_method);

}  // namespace talvo
