// The language modules the build makes, the check that keeps damaged ones out of the
// resource reader, a module's fallback to the built-in texts, and the German module
// carrying every text of the windows with the same placeholders.
#include <QFile>
#include <QRegularExpression>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "schedule/language_module.h"
#include "ui/framework/resources.h"
#include "ui/tests/ui_test_support.h"

namespace talvo::ui {
namespace {

std::vector<uint8_t> ReadBuilt(const std::string& name) {
  std::ifstream in(std::string(TALVO_BIN_DIR) + "/Lang/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
void PutBe32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(LanguageModuleFileTest, BuiltModulesPassAndDamagedOnesAreRefused) {
  const std::vector<uint8_t> german = ReadBuilt("Backup.0407.mui");
  ASSERT_GT(german.size(), 24u);
  EXPECT_EQ(CheckResourceFile(german), 0u);
  EXPECT_EQ(CheckResourceFile(ReadBuilt("Backup.0409.mui")), 0u);

  const size_t tree = Be32(german, 8);
  std::vector<std::vector<uint8_t>> damaged;
  damaged.emplace_back(german.begin(), german.begin() + static_cast<std::ptrdiff_t>(german.size() / 2));
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> d = german;
    PutBe32(&d, at, value);
    damaged.push_back(d);
  };
  with(8, static_cast<uint32_t>(german.size() + 10));  // tree beyond the file
  with(tree + 6, 0x7FFFFFFF);                           // the root has more children than nodes
  with(tree + 10, 0);                                   // the root is its own child
  with(12, static_cast<uint32_t>(german.size() - 2));   // data offset leaves no room for a size
  std::vector<uint8_t> magic = german;
  magic[0] = 'Q';
  damaged.push_back(magic);
  for (size_t i = 0; i < damaged.size(); ++i) EXPECT_EQ(CheckResourceFile(damaged[i]), err::kBadFormat) << i;
}

class ResourcesTest : public testing::WindowTest {};

TEST_F(ResourcesTest, ModuleTextsWithBuiltInFallback) {
  LanguageModule module;
  module.built_in = false;
  module.language = 0x0407;
  module.bytes = ReadBuilt("Backup.0407.mui");
  Res().UseModule(module);
  EXPECT_EQ(Res().String(712), QStringLiteral("Deutsch"));
  EXPECT_EQ(Res().Menu(200, 1), QStringLiteral("Sichern"));
  // A text the German module does not carry comes from the built-in resources.
  ASSERT_FALSE(Res().ModuleHasText("dialog.271.different_short"));
  EXPECT_EQ(Res().Dialog(271, "different_short"), QStringLiteral("!="));
  EXPECT_FALSE(Res().Image(147).isNull());
  Res().FreeModule();
  EXPECT_EQ(Res().String(712), QStringLiteral("English"));
  EXPECT_EQ(Res().Text("no.such.text"), QStringLiteral("no.such.text"));
}

// Texts that read the same in every language; a module may leave them to the built-in
// resources.
const std::set<std::string> kSameInEveryLanguage = {"dialog.271.equal_short", "dialog.271.different_short"};

// The placeholders of a text ("%1", "%s", "%d", ...), in order.
QStringList Placeholders(const QString& text) {
  static const QRegularExpression kPlaceholder(QStringLiteral("%[0-9]|%[sdux]"));
  QStringList found;
  for (auto it = kPlaceholder.globalMatch(text); it.hasNext();) found << it.next().captured();
  return found;
}

TEST_F(ResourcesTest, TheGermanModuleCarriesEveryTextWithItsPlaceholders) {
  LanguageModule module;
  module.built_in = false;
  module.language = 0x0407;
  module.bytes = ReadBuilt("Backup.0407.mui");
  std::vector<std::pair<std::string, QString>> english;
  for (const std::string& key : Res().BuiltInKeys()) english.emplace_back(key, Res().Text(key));
  Res().UseModule(module);
  std::vector<std::string> missing;
  for (const auto& [key, text] : english) {
    if (!Res().ModuleHasText(key)) {
      if (kSameInEveryLanguage.count(key) == 0) missing.push_back(key);
      continue;
    }
    EXPECT_EQ(Placeholders(Res().Text(key)), Placeholders(text)) << key;
  }
  Res().FreeModule();
  std::string list;
  for (const std::string& key : missing) list += "\n  " + key;
  EXPECT_TRUE(missing.empty()) << "texts without a German entry in ui/lang/0407/texts.txt:" << list;
}

}  // namespace
}  // namespace talvo::ui
