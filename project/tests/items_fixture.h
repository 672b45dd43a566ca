#pragma once
// A fresh device for the item tests, with the card list rebuilt for it and helpers to
// put files and cards on it and to read the names of loaded items.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "core/card_list.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/backup_item.h"
#include "tests/support/test_device.h"

namespace talvo::testing {

class ItemsTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    RefreshCardList();
    TraceLog::set_threshold(0);
  }
  void TearDown() override {
    TraceLog::set_threshold(0);
    DeviceTest::TearDown();
    RefreshCardList();
  }

  void Write(std::u16string_view path, std::string_view bytes = "x") { dev_->WriteFile(path, bytes); }
  void MakeFolder(std::u16string_view path) {
    for (size_t at = path.find(u'\\', 1); at != std::u16string_view::npos; at = path.find(u'\\', at + 1)) {
      (void)dev_->device().files().CreateDirectory(path.substr(0, at));  // folders on the way may exist
    }
    (void)dev_->device().files().CreateDirectory(path);  // it may exist
  }
  void AddCard(std::u16string_view name) {
    dev_->AddCard(name);
    RefreshCardList();
  }
  void SetRegistryString(platform::RegRoot root, std::u16string_view key, std::u16string_view value,
                         std::u16string_view text) {
    RegistryKey k(key, root);
    ASSERT_TRUE(k.open(u"", true));
    ASSERT_TRUE(k.setString(value, text));
  }

  static std::vector<std::u16string> Paths(const ItemList& items) {
    std::vector<std::u16string> out;
    for (const auto& item : items) out.push_back(item->path);
    return out;
  }
  static const BackupItem* FindItem(const ItemList& items, std::u16string_view path) {
    for (const auto& item : items) {
      if (EqualsNoCase(item->path, path)) return item.get();
    }
    return nullptr;
  }
};

}  // namespace talvo::testing
