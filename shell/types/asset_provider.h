#pragma once

// What the shell needs of the program's embedded assets. The application
// context owns one object behind this interface for the life of the process.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The application hands itself to `prepare`; the interface only names its type.
namespace qv::shell::app {
class App;
}

namespace qv::shell {

// A content-security hash: applies to scripts or to styles.
enum class PageHashKind { Script, Style };

struct PageHash {
  PageHashKind kind = PageHashKind::Script;
  std::string_view source;  // the hash source text, in constant data
  friend bool operator==(const PageHash&, const PageHash&) = default;
};

// One stored asset as `list` yields it: its key and its still-compressed bytes.
using StoredAsset = std::pair<std::string_view, std::string_view>;

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;

  // Called once at the event loop's first event, after the start-up windows
  // exist and before the setup hook.
  virtual void prepare(app::App& application) = 0;
  // The decoded contents stored under exactly `key`, in a new buffer; absent
  // when the key is not stored or its data does not decode.
  virtual std::optional<std::string> fetch(std::string_view key) const = 0;
  // Every entry in table order, as views of the constant data.
  virtual std::vector<StoredAsset> list() const = 0;
  // The global hashes, then those stored for `key`.
  virtual std::vector<PageHash> page_hashes(std::string_view key) const = 0;
};

}  // namespace qv::shell
