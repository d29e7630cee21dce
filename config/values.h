// The program's identity and the main window's fixed values.
#pragma once

#include <string_view>

#include "config/version.h"

namespace qv::config {

inline constexpr std::string_view kProductName = "Quillvane";
inline constexpr std::string_view kIdentifier = "app.quillvane.desktop";
inline constexpr std::string_view kDescription = "Quillvane desktop app";
inline constexpr std::string_view kPackageName = "quillvane";
inline constexpr std::string_view kFrontendDist = "../dist";
inline constexpr std::string_view kBundleIcons[] = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Quillvane";

}  // namespace qv::config
