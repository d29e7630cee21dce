/*
 * Guesses a media type from the first bytes of content. sniff_media_type tries archive, image,
 * audio, video, font, document and executable signatures in that order and returns the first
 * match. After those it checks for HTML openings, an XML declaration after leading whitespace, a
 * "#!" line and byte order marks, and returns nullopt when nothing matches. Every signature test
 * goes through at, which fails on input too short for the signature.
 */
#include "platform/text/sniff.h"

#include <array>

namespace qv::text {
namespace {

bool at(std::string_view s, std::size_t offset, std::string_view magic) noexcept {
  return s.size() >= offset + magic.size() && s.substr(offset, magic.size()) == magic;
}

bool starts(std::string_view s, std::string_view magic) noexcept { return at(s, 0, magic); }

// ISO base media files: a box size, then "ftyp" and the major brand.
bool ftyp_brand(std::string_view s, std::string_view brand) noexcept { return at(s, 4, "ftyp") && at(s, 8, brand); }

bool riff(std::string_view s, std::string_view form) noexcept { return starts(s, "RIFF") && at(s, 8, form); }

using namespace std::string_view_literals;

std::optional<std::string_view> archive(std::string_view s) noexcept {
  // The sv suffix keeps embedded zero bytes in a signature's length; a plain literal converted to
  // a string_view would stop at the first zero byte.
  if (starts(s, "PK\x03\x04"sv) || starts(s, "PK\x05\x06"sv) || starts(s, "PK\x07\x08"sv)) return "application/zip";
  if (starts(s, "\x1F\x8B\x08"sv)) return "application/gzip";
  if (starts(s, "BZh")) return "application/x-bzip2";
  // The literal is split because a \x escape takes every hex digit after it; written as one piece,
  // the 7 would join the escape.
  if (starts(s, "\xFD"
                "7zXZ\x00"sv))
    return "application/x-xz";
  if (starts(s, "7z\xBC\xAF\x27\x1C"sv)) return "application/x-7z-compressed";
  if (starts(s, "Rar!\x1A\x07"sv)) return "application/vnd.rar";
  if (starts(s, "\x28\xB5\x2F\xFD"sv)) return "application/zstd";
  if (at(s, 257, "ustar")) return "application/x-tar";
  return std::nullopt;
}

std::optional<std::string_view> image(std::string_view s) noexcept {
  if (starts(s, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (starts(s, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts(s, "GIF87a") || starts(s, "GIF89a")) return "image/gif";
  if (riff(s, "WEBP")) return "image/webp";
  if (ftyp_brand(s, "avif")) return "image/avif";
  if (starts(s, "II*\x00"sv) || starts(s, "MM\x00*"sv)) return "image/tiff";
  if (starts(s, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  // A bitmap file header: "BM", the size, then two reserved zero words.
  if (starts(s, "BM") && at(s, 6, "\x00\x00\x00\x00"sv)) return "image/bmp";
  return std::nullopt;
}

std::optional<std::string_view> audio(std::string_view s) noexcept {
  if (starts(s, "ID3") || starts(s, "\xFF\xFB"sv) || starts(s, "\xFF\xF3"sv) || starts(s, "\xFF\xF2"sv))
    return "audio/mpeg";
  if (starts(s, "fLaC")) return "audio/x-flac";
  if (starts(s, "OggS")) return "audio/ogg";
  if (riff(s, "WAVE")) return "audio/x-wav";
  if (starts(s, "MThd")) return "audio/midi";
  if (ftyp_brand(s, "M4A ")) return "audio/mp4";
  return std::nullopt;
}

std::optional<std::string_view> video(std::string_view s) noexcept {
  if (starts(s, "\x1A\x45\xDF\xA3"sv)) return "video/webm";
  if (riff(s, "AVI ")) return "video/x-msvideo";
  if (ftyp_brand(s, "qt  ")) return "video/quicktime";
  // This is reached only after image and audio found no avif or "M4A " brand and quicktime did not
  // match, so any other "ftyp" file is taken as MP4 video.
  if (at(s, 4, "ftyp")) return "video/mp4";  // isom, mp41, mp42 and the other ISO brands
  return std::nullopt;
}

std::optional<std::string_view> font(std::string_view s) noexcept {
  if (starts(s, "wOFF")) return "font/woff";
  if (starts(s, "wOF2")) return "font/woff2";
  if (starts(s, "\x00\x01\x00\x00\x00"sv)) return "font/ttf";
  if (starts(s, "OTTO")) return "font/otf";
  return std::nullopt;
}

std::optional<std::string_view> document(std::string_view s) noexcept {
  if (starts(s, "%PDF-")) return "application/pdf";
  if (starts(s, "{\\rtf")) return "application/rtf";
  if (starts(s, "%!PS")) return "application/postscript";
  return std::nullopt;
}

std::optional<std::string_view> executable(std::string_view s) noexcept {
  if (starts(s, "MZ")) return "application/vnd.microsoft.portable-executable";
  // These literals are split for the same reason: E, F and a are hex digits.
  if (starts(s, "\x7F"
                "ELF"sv))
    return "application/x-executable";
  if (starts(s, "\x00"
                "asm"sv))
    return "application/wasm";
  if (starts(s, "\xFE\xED\xFA\xCE"sv) || starts(s, "\xFE\xED\xFA\xCF"sv) || starts(s, "\xCE\xFA\xED\xFE"sv) ||
      starts(s, "\xCF\xFA\xED\xFE"sv))
    return "application/x-mach-binary";
  return std::nullopt;
}

bool is_html_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char ascii_upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool looks_like_html(std::string_view s) noexcept {
  static constexpr std::array<std::string_view, 17> kOpenings = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  std::size_t i = 0;
  while (i < s.size() && is_html_space(s[i])) ++i;
  const std::string_view rest = s.substr(i);
  for (const std::string_view opening : kOpenings) {
    if (rest.size() <= opening.size()) continue;  // the terminating byte must be there
    bool same = true;
    // Input bytes are upper-cased before comparing, so "<html>" matches "<HTML"; "<br>" fails "<B"
    // on the 'r' but then matches "<BR".
    for (std::size_t k = 0; k < opening.size() && same; ++k) same = ascii_upper(rest[k]) == opening[k];
    if (!same) continue;
    const char next = rest[opening.size()];
    // Only a space or '>' after the opening counts, so "<p\n" or "<!--x" is not taken as HTML.
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

std::optional<std::string_view> sniff_media_type(std::string_view s) noexcept {
  // The tests are plain function pointers tried in list order, and the first one that returns a
  // type wins, so every binary signature takes precedence over the text checks below.
  for (auto* test : {archive, image, audio, video, font, document, executable}) {
    if (auto type = test(s)) return type;
  }
  if (looks_like_html(s)) return "text/html";
  std::size_t i = 0;
  while (i < s.size() && is_html_space(s[i])) ++i;
  // Whitespace is skipped before the XML check but not before "#!" or the byte order marks, which
  // must be at offset 0.
  if (at(s, i, "<?xml")) return "text/xml";
  if (starts(s, "#!")) return "text/x-shellscript";
  if (starts(s, "\xEF\xBB\xBF"sv) || starts(s, "\xFE\xFF"sv) || starts(s, "\xFF\xFE"sv)) return "text/plain";
  return std::nullopt;
}

}  // namespace qv::text
