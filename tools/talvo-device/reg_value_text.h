#pragma once
// The command-line forms of registry paths, value types and value data.
//
// Paths: a root (HKEY_LOCAL_MACHINE or HKLM, HKEY_CURRENT_USER or HKCU,
// HKEY_CLASSES_ROOT or HKCR, HKEY_USERS or HKU; any letter case), then optionally a
// backslash and the key path.
// Types: none, sz, expand_sz, binary, dword, dword_be, link, multi_sz, or a number for
// any other type (its data given in hexadecimal).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_constants.h"

namespace talvo::devtool {

bool ParseRegPath(std::string_view text, platform::RegRoot* root, std::u16string* key);
std::string RegRootName(platform::RegRoot root);  // "HKEY_LOCAL_MACHINE", ...

bool ParseRegType(std::string_view text, uint32_t* type);
std::string RegTypeName(uint32_t type);  // "sz", ..., or the number

// Builds value data from the arguments after TYPE:
//   sz, expand_sz: one text, stored as UTF-16LE with its terminator;
//   dword, dword_be: one number (decimal, 0x hex, or negative down to -2^31);
//   multi_sz: the strings, each given as its own argument; a single argument is split at
//     '|'; no argument (or one empty argument) is the empty list;
//   binary, none, link and numbered types: hexadecimal bytes, spaces, commas and colons
//     between them allowed, several arguments joined; none may be given no data.
// False with the reason in *error for data that does not fit the type.
bool EncodeRegData(uint32_t type, const std::vector<std::string>& values, std::vector<uint8_t>* data,
                   std::string* error);

// The text of data as `reg get` prints it: the string of sz and expand_sz, the decimal
// number of a 4-byte dword, the strings of multi_sz one per line, otherwise hexadecimal.
std::string RegDataText(uint32_t type, const std::vector<uint8_t>& data);
// The one-line form of `reg list`: quoted strings, dwords in hex and decimal, binary cut
// after 32 bytes.
std::string RegDataLine(uint32_t type, const std::vector<uint8_t>& data);

std::string HexBytes(const std::vector<uint8_t>& data);
// A name or string in double quotes for people to read: backslashes stay as they are
// (paths are common), quotes and control characters are escaped (\", \n, \r, \t, \xNN).
std::string Quoted(std::u16string_view text);

}  // namespace talvo::devtool
