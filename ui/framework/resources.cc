#include "ui/framework/resources.h"

#include <QFile>
#include <QResource>

// The compiled-in resources live in a static library; this pulls them in.
static void InitBuiltInResources() { Q_INIT_RESOURCE(talvo_builtin); }

namespace talvo::ui {
namespace {

constexpr char kModuleRoot[] = "/lang";

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

Resources& Resources::Instance() {
  static Resources resources;
  return resources;
}

Resources::Resources() {
  // The built-in resources must be registered before their text file can be opened.
  InitBuiltInResources();
  LoadBuiltInTexts();
}

void Resources::LoadBuiltInTexts() {
  QFile file(QStringLiteral(":/talvo/texts.txt"));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  built_in_ = ParseResourceTexts(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void Resources::UseModule(const LanguageModule& module) {
  FreeModule();
  if (module.built_in || module.bytes.empty()) return;
  // Qt reads registered data in place, so this copy has to live as long as the registration,
  // however soon the caller's module goes. If registering fails, the copy is dropped and the
  // built-in resources serve alone.
  auto bytes = std::make_unique<std::vector<uint8_t>>(module.bytes);
  if (!QResource::registerResource(bytes->data(), QString::fromLatin1(kModuleRoot))) return;
  module_bytes_ = std::move(bytes);
  QFile file(QStringLiteral(":/lang/texts.txt"));
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray text = file.readAll();
    module_ = ParseResourceTexts(std::string_view(text.constData(), static_cast<size_t>(text.size())));
  }
}

void Resources::FreeModule() {
  module_.clear();
  if (!module_bytes_) return;
  // Unregistering needs the same address and root as registering, and comes before the bytes are
  // freed because Qt still refers to them until then.
  QResource::unregisterResource(module_bytes_->data(), QString::fromLatin1(kModuleRoot));
  module_bytes_.reset();
}

bool Resources::HasText(const std::string& key) const { return module_.count(key) || built_in_.count(key); }

std::vector<std::string> Resources::BuiltInKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, text] : built_in_) keys.push_back(key);
  return keys;
}

QString Resources::Text(const std::string& key) const {
  if (const auto m = module_.find(key); m != module_.end()) return ToQString(m->second);
  if (const auto b = built_in_.find(key); b != built_in_.end()) return ToQString(b->second);
  return QString::fromStdString(key);
}

QPixmap Resources::Image(int id) const {
  const QString name = QStringLiteral("/images/%1.png").arg(id);
  QPixmap pixmap;
  // An image the module lacks falls through to the built-in one.
  if (module_bytes_ && pixmap.load(QStringLiteral(":/lang") + name)) return pixmap;
  pixmap.load(QStringLiteral(":/talvo") + name);
  return pixmap;
}

}  // namespace talvo::ui
