#pragma once
// The language module: an external resource file beside the program that replaces the
// program's own texts, menus and dialogs ("Lang\Backup.0407.mui" for German). The
// language comes from the registry; a missing or unusable module falls back to the
// English module, then to the resources built into the program.
//
// The module is a Qt binary resource file. Its bytes are checked here before the window
// side registers them, because the resource reader trusts the offsets in the file.
//
// Threading: the start-up thread.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo {

inline constexpr uint16_t kEnglishLanguage = 1033;

// "LangID" under HKEY_LOCAL_MACHINE\Software\Talvo\<module_name>: its low 16 bits when
// the value is exactly 4 bytes and not 0, else 1033.
uint16_t ReadLanguageId(std::u16string_view module_name);

// The module file for `language`: a relative `module_path` replaces the file name of
// `program_path`, one beginning with a backslash stands as it is; whatever follows the
// last dot is replaced by "%04x.mui" (a path without a dot gets one first).
std::u16string LanguageModulePath(std::u16string_view program_path, std::u16string_view module_path,
                                  uint16_t language);

struct LanguageModule {
  bool built_in = true;            // the program's own resources are in use
  uint16_t language = kEnglishLanguage;
  std::u16string path;             // the module file, empty when built in
  std::vector<uint8_t> bytes;      // the checked resource file
};

// Chooses the module for the language of the registry: 1033 uses the built-in resources;
// another language its module, else the 1033 module (the language is then 1033), else the
// built-in resources. Logs "LANGUAGE RES %s" for a module taken into use.
LanguageModule LoadLanguageModule(std::u16string_view program_path, std::u16string_view module_name,
                                  std::u16string_view module_path);

// 0 when `bytes` is a Qt binary resource file whose tree, names and data all lie inside
// it; 11 (bad format) otherwise.
ErrorCode CheckResourceFile(std::span<const uint8_t> bytes);

// The text table of a resource module: UTF-8 lines "key=text", '#' begins a comment
// line, keys are trimmed, texts are kept as they stand except for the escapes \n, \r,
// \t and \\. Invalid UTF-8 is replaced, never refused; later keys win.
std::map<std::string, std::u16string> ParseResourceTexts(std::string_view utf8);

}  // namespace talvo
