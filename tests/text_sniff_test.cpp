#include "platform/text/sniff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using qv::text::looks_like_html;
using qv::text::sniff_media_type;

TEST(Sniff, HtmlTest) {
  const char* html[] = {"<!DOCTYPE HTML>",
                        "<!doctype html>\r\n<meta>",
                        " \t\n\f\r<html>",
                        "<HtMl lang=en>",
                        "<head>",
                        "<script>",
                        "<iframe ",
                        "<h1>",
                        "<div>",
                        "<font>",
                        "<table>",
                        "<a href=x>",
                        "<style>",
                        "<title>",
                        "<b>",
                        "<body>",
                        "<br>",
                        "<p>",
                        "<!-- c -->",
                        "<!-->"};
  for (const char* s : html) {
    EXPECT_TRUE(looks_like_html(s)) << s;
    EXPECT_EQ(sniff_media_type(s), "text/html") << s;
  }
  const char* not_html[] = {"",      "<p",     "<html", "<htmlx>", "<pre>", "<!doctype htm>", "x<p>", "\v<p>",
                            "<p\t>", "<abbr>", "<!-x",  "<h2>",    "text"};
  for (const char* s : not_html) EXPECT_FALSE(looks_like_html(s)) << s;
}

TEST(Sniff, SignaturesInOrder) {
  struct Case {
    std::string bytes;
    std::optional<std::string> type;
  };
  std::string tar(300, '\0');
  tar.replace(257, 5, "ustar");
  const Case cases[] = {
      {std::string("PK\x03\x04", 4) + "<p>", "application/zip"},  // archives before the HTML test
      {std::string("\x1F\x8B\x08\0", 4), "application/gzip"},
      {tar, "application/x-tar"},
      {std::string("\x89PNG\r\n\x1A\n", 8), "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"GIF89a", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "audio/x-wav"},
      {std::string("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
      {"ID3\x03", "audio/mpeg"},
      {"OggS", "audio/ogg"},
      {std::string("\0\0\0\x18"
                   "ftypisom",
                   12),
       "video/mp4"},
      {std::string("\0\0\0\x18"
                   "ftypavif",
                   12),
       "image/avif"},
      {"\x1A\x45\xDF\xA3", "video/webm"},
      {"wOF2", "font/woff2"},
      {"%PDF-1.7", "application/pdf"},
      {"{\\rtf1\\ansi", "application/rtf"},
      {"MZ\x90", "application/vnd.microsoft.portable-executable"},
      {"\x7F"
       "ELF",
       "application/x-executable"},
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"#!/bin/sh\n", "text/x-shellscript"},
      {"\xEF\xBB\xBFhello", "text/plain"},
      {"hello", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = sniff_media_type(c.bytes);
    if (c.type) {
      EXPECT_EQ(got, *c.type) << testing::PrintToString(c.bytes);
    } else {
      EXPECT_EQ(got, std::nullopt) << testing::PrintToString(c.bytes);
    }
  }
}

}  // namespace
