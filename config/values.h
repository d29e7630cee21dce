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
inline constexpr std::string_view kBundleIcons[] = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                    "icons/icon.icns", "icons/icon.ico"};

// The main window: its label and title, its size centred on the primary monitor, its smallest
// size, and no frame of the system's.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Quillvane";
inline constexpr double kMainWindowWidth = 1320;
inline constexpr double kMainWindowHeight = 840;
inline constexpr double kMainWindowMinWidth = 380;
inline constexpr double kMainWindowMinHeight = 500;
inline constexpr bool kMainWindowCentered = true;
inline constexpr bool kMainWindowDecorations = false;

}  // namespace qv::config
