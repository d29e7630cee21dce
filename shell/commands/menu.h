// The menu command set ("plugin:menu|..."): menus and menu items as an in-memory model that pages
// build, change and read back through rids. This build has no native menus to show them in (see
// the README), so popups are refused and the application and window menus are only recorded.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/command_set.h"
#include "shell/commands/image.h"
#include "shell/commands/resource_table.h"

namespace qv::shell::commands {

// The kinds as the page names them: "Menu", "MenuItem", "Check", "Icon", "Predefined", "Submenu".
enum class MenuKind { menu, item, check, icon, predefined, submenu };
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);

// One menu or menu item. Its fields are read and changed only under the menu set's lock.
struct MenuObject : Resource {
  MenuKind kind = MenuKind::item;
  std::string id;
  std::uint32_t rid = 0;  // the rid the page last received for it
  std::string text;
  bool enabled = true;
  bool checked = false;                            // "Check"
  std::optional<std::string> accelerator;          // "MenuItem", "Check", "Icon"
  std::shared_ptr<ImageResource> icon;             // "Icon", "Submenu"
  std::optional<std::string> native_icon;          // "Icon"
  std::string predefined;                          // "Predefined": which one ("Copy", "Separator", "About", ...)
  std::optional<std::uint32_t> handler;            // the channel that would hear the item's activation
  std::vector<std::shared_ptr<MenuObject>> items;  // "Menu", "Submenu"

  bool is_container() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }

  MenuObject() = default;
  MenuObject(const MenuObject&) = delete;
  MenuObject& operator=(const MenuObject&) = delete;
  // Lets go of its items without recursion, so that a deeply nested menu cannot exhaust the stack.
  ~MenuObject() override;
};

// How deeply the options of one "new" or "append" call may nest items in items.
inline constexpr int kMaxMenuOptionsDepth = 64;

class MenuSet {
 public:
  explicit MenuSet(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}

  // The menus recorded as the application's and as a window's menu (none shown on this build).
  std::shared_ptr<MenuObject> app_menu() const;
  std::shared_ptr<MenuObject> window_menu(std::string_view label) const;

 private:
  std::shared_ptr<ResourceTable> table_;
  mutable std::mutex lock_;
  std::uint64_t next_id_ = 0;  // for items created without an id
  std::shared_ptr<MenuObject> app_menu_;
  std::map<std::string, std::shared_ptr<MenuObject>, std::less<>> window_menus_;

  friend struct MenuCommands;  // the commands, over this state, under lock_
};

// The set as the bridge registers it: name "menu", its commands, no page script.
bridge::CommandSet menu_command_set(std::shared_ptr<MenuSet> menus);

}  // namespace qv::shell::commands
