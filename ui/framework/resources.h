#pragma once
// The program's resources: texts (the string table, menus, dialogs, messages) and images.
// The built-in ones are compiled into the program (:/talvo/); a language module is a
// resource file registered at run time (:/lang/) whose texts and images replace the
// built-in ones. A text the module lacks comes from the built-in resources, so that a
// partial translation shows English rather than nothing.
//
// Keys: "string.712", "menu.200.32814", "dialog.251.1024", "msg.no_backup".
//
// Threading: the window thread.

#include <QPixmap>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "schedule/language_module.h"

namespace talvo::ui {

class Resources {
 public:
  static Resources& Instance();

  // Takes `module` into use (its bytes were checked): registered under :/lang/, its
  // texts before the built-in ones. A built-in module only drops any module in use.
  void UseModule(const LanguageModule& module);
  void FreeModule();
  bool module_in_use() const { return module_bytes_ != nullptr; }

  // The text of `key`; the key itself when no resources have it, so that a missing text
  // shows as such.
  QString Text(const std::string& key) const;
  bool HasText(const std::string& key) const;
  // The keys of the built-in texts, and whether the module in use carries a key itself.
  std::vector<std::string> BuiltInKeys() const;
  bool ModuleHasText(const std::string& key) const { return module_.count(key) != 0; }
  QString String(uint32_t id) const { return Text("string." + std::to_string(id)); }
  QString Menu(int menu, int item) const {
    return Text("menu." + std::to_string(menu) + "." + std::to_string(item));
  }
  QString Menu(int menu, const char* name) const { return Text("menu." + std::to_string(menu) + "." + name); }
  QString Dialog(int dialog, int control) const {
    return Text("dialog." + std::to_string(dialog) + "." + std::to_string(control));
  }
  QString Dialog(int dialog, const char* name) const { return Text("dialog." + std::to_string(dialog) + "." + name); }
  QString Message(const char* name) const { return Text(std::string("msg.") + name); }

  // Image `id` of the module, else the built-in one; a null pixmap when neither has it.
  QPixmap Image(int id) const;

 private:
  Resources();
  void LoadBuiltInTexts();

  std::map<std::string, std::u16string> built_in_;
  std::map<std::string, std::u16string> module_;
  std::unique_ptr<std::vector<uint8_t>> module_bytes_;  // registered with Qt while in use
};

inline Resources& Res() { return Resources::Instance(); }

}  // namespace talvo::ui
