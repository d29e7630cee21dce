// Build-time generator of the embedded asset table: reads the asset files,
// fills template placeholders with the values given, compresses each file as
// one Brotli stream, lays out the perfect-hash index and writes the C++ tables.
//
//   asset_gen --out FILE.cpp --hash-key 0xHEX [--value NAME=TEXT]...
//             [--asset KEY=FILE]... [--template KEY=FILE]...
//
// A template's "@NAME@" placeholders are replaced by the TEXT of `--value NAME=TEXT`.

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hash/perfect_hash_builder.h"

namespace {

struct Asset {
  std::string key;
  std::string contents;    // after template substitution
  std::string compressed;  // one Brotli stream
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "asset_gen: " << message << "\n";
  std::exit(1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Replaces every "@name@" (name an identifier) with its value.
// The values land inside HTML attributes, so only plain host, path and query text is allowed.
std::string fill_template(std::string_view text, const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = text.find('@', i);
    if (at == std::string_view::npos) break;
    std::size_t j = at + 1;
    while (j < text.size() && is_ident_char(text[j])) ++j;
    if (j == at + 1 || j >= text.size() || text[j] != '@') {
      out.append(text.substr(i, at + 1 - i));
      i = at + 1;
      continue;
    }
    const std::string_view name = text.substr(at + 1, j - at - 1);
    const auto found = values.find(name);
    if (found == values.end()) fail("no value named " + std::string(name));
    const std::string& value = found->second;
    for (const char c : value) {
      const bool plain = is_ident_char(c) || c == '.' || c == '-' || c == ':' || c == '/' || c == '?' || c == '=';
      if (!plain) fail("value " + std::string(name) + " is not plain host, path or query text");
    }
    out.append(text.substr(i, at - i));
    out.append(value);
    i = j + 1;
  }
  out.append(text.substr(i));
  return out;
}

bool decodes_to(const std::string& stream, const std::string& expected) {
  std::string out(expected.size() + 1, '\0');
  std::size_t out_size = out.size();
  const auto r = BrotliDecoderDecompress(stream.size(), reinterpret_cast<const std::uint8_t*>(stream.data()), &out_size,
                                         reinterpret_cast<std::uint8_t*>(out.data()));
  return r == BROTLI_DECODER_RESULT_SUCCESS && std::string_view(out.data(), out_size) == expected;
}

// The smallest stream at the best quality over both encoder modes, checked
// by decoding it back.
std::string compress(const std::string& contents, const std::string& key) {
  std::string best;
  for (const BrotliEncoderMode mode : {BROTLI_MODE_GENERIC, BROTLI_MODE_TEXT}) {
    std::string out(BrotliEncoderMaxCompressedSize(contents.size()), '\0');
    std::size_t out_size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, contents.size(),
                               reinterpret_cast<const std::uint8_t*>(contents.data()), &out_size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
      fail("Brotli compression failed for " + key);
    out.resize(out_size);
    if (!decodes_to(out, contents)) fail("Brotli stream does not decode back for " + key);
    if (best.empty() || out.size() < best.size()) best = std::move(out);
  }
  return best;
}

// A C++ string literal with every byte as a three-digit octal escape where
// needed, so no escape can swallow the next character.
std::string cpp_bytes_literal(std::string_view bytes) {
  std::string out = "\"";
  int column = 0;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (column >= 64) {
      out += "\"\n    \"";
      column = 0;
    }
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\%03o", c);
    out += buf;
    column += 4;
  }
  out += "\"";
  return out;
}

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7F) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += "\"";
  return out;
}

std::string hex64(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llXULL", static_cast<unsigned long long>(v));
  return buf;
}

std::string generate(const std::vector<Asset>& assets, const qv::hash::PerfectHashLayout& layout,
                     std::uint64_t page_hash_key) {
  std::vector<const Asset*> by_slot(assets.size());
  for (std::size_t i = 0; i < assets.size(); ++i) by_slot[layout.slot_of_key[i]] = &assets[i];

  std::ostringstream o;
  o << "// Generated by asset_gen. Do not edit: change the asset files or the configuration.\n"
    << "#include \"config/assets.h\"\n\n"
    << "#include <span>\n#include <string_view>\n\n"
    << "namespace qv::config {\nnamespace {\n\n"
    << "using qv::hash::DisplacementPair;\n"
    << "using qv::shell::assets::IndexEntry;\n\n";
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    const Asset& a = *by_slot[slot];
    o << "// " << a.key << ": " << a.contents.size() << " bytes, stored as " << a.compressed.size()
      << " bytes of Brotli\n"
      << "constexpr char kStored" << slot << "[] =\n    " << cpp_bytes_literal(a.compressed) << ";\n\n";
  }
  o << "constexpr DisplacementPair kAssetPairs[] = {";
  if (layout.pairs.empty()) o << "{0, 0}";  // never read: the span below is empty
  for (std::size_t i = 0; i < layout.pairs.size(); ++i)
    o << (i ? ", " : "") << "{" << layout.pairs[i].d1 << "u, " << layout.pairs[i].d2 << "u}";
  o << "};\n\n";
  o << "constexpr IndexEntry<std::string_view> kAssetEntries[] = {\n";
  if (by_slot.empty()) o << "    {\"\", {}},  // never read: the span below is empty\n";
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    o << "    {" << cpp_string_literal(by_slot[slot]->key) << ", std::string_view(kStored" << slot << ", sizeof kStored"
      << slot << " - 1)},\n";
  }
  o << "};\n\n}  // namespace\n\n"
    << "shell::assets::AssetTable make_asset_table() {\n"
    << "  using namespace qv::shell::assets;\n"
    << "  const AssetIndex assets{std::span(kAssetPairs, " << layout.pairs.size() << "), std::span(kAssetEntries, "
    << by_slot.size() << "), " << hex64(layout.hash_key) << "};\n"
    << "  const PageHashIndex page_hashes{{}, {}, " << hex64(page_hash_key) << "};\n"
    << "  return AssetTable(assets, {}, page_hashes);\n"
    << "}\n\n}  // namespace qv::config\n";
  return o.str();
}

std::pair<std::string, std::string> split_pair(const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) fail("expected NAME=VALUE, got " + arg);
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path;
  std::map<std::string, std::string, std::less<>> values;
  std::optional<std::uint64_t> hash_key;
  std::vector<std::pair<std::string, std::string>> plain, templates;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value after " + std::string(arg));
      return argv[++i];
    };
    if (arg == "--out") out_path = value();
    else if (arg == "--value") values.insert(split_pair(value()));
    else if (arg == "--hash-key") hash_key = std::stoull(value(), nullptr, 0);
    else if (arg == "--asset") plain.push_back(split_pair(value()));
    else if (arg == "--template") templates.push_back(split_pair(value()));
    else fail("unknown argument " + std::string(arg));
  }
  if (out_path.empty() || !hash_key)
    fail("usage: asset_gen --out FILE --hash-key KEY [--value NAME=TEXT]... [--asset|--template KEY=FILE]...");

  std::vector<Asset> assets;
  for (const auto& [key, file] : plain) assets.push_back({key, read_file(file), {}});
  for (const auto& [key, file] : templates) assets.push_back({key, fill_template(read_file(file), values), {}});
  std::vector<std::string> keys;
  for (auto& a : assets) {
    a.compressed = compress(a.contents, a.key);
    keys.push_back(a.key);
  }

  std::string error;
  const auto layout = qv::hash::build_layout(keys, {.first_hash_key = *hash_key}, &error);
  if (!layout) fail(error);
  // Check the layout under the exact lookup the table uses.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto slot =
        qv::hash::find_slot(layout->hash_key, layout->pairs, static_cast<std::uint32_t>(keys.size()), keys[i]);
    if (!slot || *slot != layout->slot_of_key[i]) fail("layout check failed for " + keys[i]);
  }

  const std::string text = generate(assets, *layout, *hash_key);
  // Leave an unchanged file alone so that nothing downstream rebuilds.
  {
    std::ifstream existing(out_path, std::ios::binary);
    if (existing) {
      std::ostringstream s;
      s << existing.rdbuf();
      if (s.str() == text) return 0;
    }
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) fail("cannot write " + out_path);
  for (const auto& a : assets)
    std::cout << "asset_gen: " << a.key << " " << a.contents.size() << " -> " << a.compressed.size() << " bytes\n";
  return 0;
}
