/*
 * Exercises the menu command set through a MenuSet over a shared ResourceTable. new builds menus,
 * plain, check, icon and predefined items, and submenus, each stored under a rid and reported as a
 * [rid, id, kind] triple. append, prepend, insert, remove and remove_at edit a menu's list, and
 * per-item commands read and change text, enabled state, checks, accelerators and icons. Refused
 * calls must leave the table unchanged, submenu cycles are rejected, and deep or heavily shared
 * trees must be searched and torn down without recursion.
 */
#include "shell/commands/menu.h"

#include <gtest/gtest.h>

#include "commands_support.h"

namespace qv::shell::commands {
namespace {

using nlohmann::json;

struct MenuSetTest : ::testing::Test {
  std::shared_ptr<ResourceTable> table = std::make_shared<ResourceTable>();
  std::shared_ptr<MenuSet> menus = std::make_shared<MenuSet>(table);
  bridge::CommandSet set = menu_command_set(menus);

  // On a non-ok reply, ok records a test failure and returns null JSON. The calling test then
  // fails on its own comparison rather than on a parse error.
  json ok(std::string command, json body) {
    std::string reply = call(std::move(command), std::move(body));
    EXPECT_EQ(reply.rfind("ok:", 0), 0u) << reply;
    return reply.rfind("ok:", 0) == 0 ? json::parse(reply.substr(3)) : json();
  }
  // A declined command sends no reply, so the reply count is checked only when handle took the
  // call.
  std::string call(std::string command, json body) {
    auto sink = std::make_shared<test::CapturedReply>();
    if (!set.handle(test::make_call(std::make_shared<test::RecordingWebView>(), command, std::move(body), sink)))
      return "<declined>";
    EXPECT_EQ(sink->count, 1);
    return test::describe(*sink);
  }
  static std::string error(const std::string& text) { return "error:" + json(text).dump(); }
  // Keeps just the id, the second element of each triple, so item order can be compared in one
  // expectation.
  json ids(std::uint32_t rid, const char* kind = "Menu") {
    json list = json::array();
    for (const json& item : ok("items", {{"rid", rid}, {"kind", kind}})) list.push_back(item[1]);
    return list;
  }
};

TEST_F(MenuSetTest, BuildAppendReadBackAndRemove) {
  json menu =
      ok("new", {{"kind", "Menu"},
                 {"options", {{"items", {{{"id", "x"}, {"text", "X"}}, {{"text", "Sub"}, {"items", json::array()}}}}}},
                 {"handler", "__CHANNEL__:7"}});
  ASSERT_TRUE(menu.is_array());
  const std::uint32_t rid = menu[0];
  json check = ok("new", {{"kind", "Check"}, {"options", {{"id", "c"}, {"text", "C"}, {"checked", true}}}});
  EXPECT_EQ(check[1], "c");
  const std::uint32_t check_rid = check[0];

  // Items are given either as [rid, kind] pairs naming existing resources or as option objects
  // that create new ones; append replies null on success.
  EXPECT_EQ(ok("append", {{"rid", rid}, {"kind", "Menu"}, {"items", {{check_rid, "Check"}}}}), nullptr);
  json items = ok("items", {{"rid", rid}, {"kind", "Menu"}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0][1], "x");
  EXPECT_EQ(items[0][2], "MenuItem");
  EXPECT_EQ(items[1][2], "Submenu");
  EXPECT_EQ(items[2], json::array({check_rid, "c", "Check"}));

  EXPECT_EQ(ok("prepend", {{"rid", rid}, {"kind", "Menu"}, {"items", {{{"id", "p"}, {"text", "P"}}}}}), nullptr);
  // Order trace: [x, Sub, c] becomes [p, x, Sub, c] after prepend, and inserting i at position 1
  // gives [p, i, x, Sub, c]. With five items, position 9 is refused.
  EXPECT_EQ(ok("insert", {{"rid", rid}, {"kind", "Menu"}, {"items", {{{"id", "i"}}}}, {"position", 1}}), nullptr);
  EXPECT_EQ(ids(rid), json::array({"p", "i", "x", items[1][1], "c"}));
  EXPECT_EQ(call("insert", {{"rid", rid}, {"kind", "Menu"}, {"items", json::array()}, {"position", 9}}),
            error("position 9 is past the end of the menu (5 items)"));

  // get searches by id and returns the matching triple, or null when no item has that id.
  EXPECT_EQ(ok("get", {{"rid", rid}, {"kind", "Menu"}, {"id", "c"}}), json::array({check_rid, "c", "Check"}));
  EXPECT_EQ(ok("get", {{"rid", rid}, {"kind", "Menu"}, {"id", "nope"}}), nullptr);
  EXPECT_EQ(ok("remove", {{"rid", rid}, {"kind", "Menu"}, {"item", {check_rid, "Check"}}}), nullptr);
  EXPECT_EQ(call("remove", {{"rid", rid}, {"kind", "Menu"}, {"item", {check_rid, "Check"}}}),
            error("the item is not in this menu"));
  // remove_at returns the removed triple. A position past the end replies null rather than an
  // error, unlike insert.
  EXPECT_EQ(ok("remove_at", {{"rid", rid}, {"kind", "Menu"}, {"position", 0}})[1], "p");
  EXPECT_EQ(ok("remove_at", {{"rid", rid}, {"kind", "Menu"}, {"position", 7}}), nullptr);
  EXPECT_EQ(ids(rid), json::array({"i", "x", items[1][1]}));
}

TEST_F(MenuSetTest, ItemState) {
  // A new MenuItem starts enabled. Passing null as the accelerator clears it, which shows as an
  // empty optional on the stored MenuObject.
  const std::uint32_t item =
      ok("new", {{"kind", "MenuItem"}, {"options", {{"text", "A"}, {"accelerator", "Ctrl+A"}}}})[0];
  EXPECT_EQ(ok("text", {{"rid", item}, {"kind", "MenuItem"}}), "A");
  ok("set_text", {{"rid", item}, {"kind", "MenuItem"}, {"text", "B"}});
  EXPECT_EQ(ok("text", {{"rid", item}, {"kind", "MenuItem"}}), "B");
  EXPECT_EQ(ok("is_enabled", {{"rid", item}, {"kind", "MenuItem"}}), true);
  ok("set_enabled", {{"rid", item}, {"kind", "MenuItem"}, {"enabled", false}});
  EXPECT_EQ(ok("is_enabled", {{"rid", item}, {"kind", "MenuItem"}}), false);
  ok("set_accelerator", {{"rid", item}, {"kind", "MenuItem"}, {"accelerator", nullptr}});
  EXPECT_FALSE(table->get<MenuObject>(item)->accelerator.has_value());

  const std::uint32_t check = ok("new", {{"kind", "Check"}, {"options", {{"checked", true}}}})[0];
  // is_checked and set_checked take no kind. A rid of another kind is refused with a message
  // naming that kind.
  EXPECT_EQ(ok("is_checked", {{"rid", check}}), true);
  ok("set_checked", {{"rid", check}, {"checked", false}});
  EXPECT_EQ(ok("is_checked", {{"rid", check}}), false);
  EXPECT_EQ(call("is_checked", {{"rid", item}}), error("a MenuItem has no command is_checked"));

  // A Separator has empty text. About takes its text from the variant name, not from the name
  // option.
  const json separator = ok("new", {{"kind", "Predefined"}, {"options", {{"item", "Separator"}}}});
  EXPECT_EQ(ok("text", {{"rid", separator[0]}, {"kind", "Predefined"}}), "");
  const json about = ok("new", {{"kind", "Predefined"}, {"options", {{"item", {{"About", {{"name", "Q"}}}}}}}});
  EXPECT_EQ(ok("text", {{"rid", about[0]}, {"kind", "Predefined"}}), "About");

  // Icons: an image's rid, or the bytes of a PNG; null clears.
  const std::uint32_t image = table->add(std::make_shared<ImageResource>(std::vector<std::uint8_t>{1, 2, 3, 4}, 1, 1));
  const std::uint32_t icon = ok("new", {{"kind", "Icon"}, {"options", {{"icon", image}}}})[0];
  EXPECT_EQ(table->get<MenuObject>(icon)->icon->width(), 1u);
  ok("set_icon", {{"rid", icon}, {"kind", "Icon"}, {"icon", nullptr}});
  EXPECT_EQ(table->get<MenuObject>(icon)->icon, nullptr);
  EXPECT_EQ(call("set_icon", {{"rid", icon}, {"kind", "Icon"}, {"icon", 999}}),
            error("invalid args `icon` for command `set_icon`: resource id 999 is invalid"));
}

TEST_F(MenuSetTest, RefusalsLeaveNothingBehind) {
  const std::uint32_t sub = ok("new", {{"kind", "Submenu"}, {"options", {{"text", "S"}}}})[0];
  const std::uint32_t inner = ok("new", {{"kind", "Submenu"}, {"options", {{"items", {{sub, "Submenu"}}}}}})[0];
  const std::size_t before = table->size();
  // sub is already an item of inner, so appending inner into sub, or sub into itself, would form a
  // cycle.
  EXPECT_EQ(call("append", {{"rid", sub}, {"kind", "Submenu"}, {"items", {{inner, "Submenu"}}}}),
            error("a submenu cannot be an item of itself or of its own items"));
  // Here a new item is built from options before the cycle is found; the size check below shows it
  // is dropped again.
  EXPECT_EQ(call("append", {{"rid", sub}, {"kind", "Submenu"}, {"items", {{{"text", "new"}}, {sub, "Submenu"}}}}),
            error("a submenu cannot be an item of itself or of its own items"));
  EXPECT_EQ(table->size(), before);  // the item made for the refused call is gone again

  const std::uint32_t menu = ok("new", {{"kind", "Menu"}})[0];
  // A Menu is only ever a root, never an item. The kind named in a call must also match the rid's
  // stored kind.
  EXPECT_EQ(call("append", {{"rid", sub}, {"kind", "Submenu"}, {"items", {{menu, "Menu"}}}}),
            error("a Menu cannot be an item of a menu"));
  EXPECT_EQ(call("items", {{"rid", sub}, {"kind", "Menu"}}),
            error("resource id " + std::to_string(sub) + " is a Submenu, not a Menu"));
  EXPECT_EQ(call("items", {{"rid", 999}, {"kind", "Menu"}}), error("resource id 999 is invalid"));
  EXPECT_EQ(call("new", {{"kind", "Tray"}}),
            error("invalid args `kind` for command `new`: unknown variant `Tray`, expected one of `Menu`, `MenuItem`, "
                  "`Check`, `Icon`, `Predefined`, `Submenu`"));
  EXPECT_EQ(call("new", {{"kind", "Predefined"}, {"options", {{"item", "Nonsense"}}}}),
            error("invalid args `options` for command `new`: invalid type for `item`: string \"Nonsense\", expected a "
                  "predefined menu item"));
  EXPECT_EQ(call("popup", {{"rid", menu}, {"kind", "Menu"}, {"window", nullptr}, {"at", nullptr}}),
            error("menus cannot be shown on this platform"));
  // close is not a menu command, so this set declines it and sends no reply.
  EXPECT_EQ(call("close", {{"rid", menu}}), "<declined>");
}

TEST_F(MenuSetTest, ClosedItemsInAMenuGetAFreshRid) {
  const std::uint32_t item = ok("new", {{"kind", "MenuItem"}, {"options", {{"id", "a"}}}})[0];
  const std::uint32_t menu = ok("new", {{"kind", "Menu"}, {"options", {{"items", {{item, "MenuItem"}}}}}})[0];
  // Closing the item's rid leaves the menu holding the object. Listing the menu then registers it
  // under a new rid, and commands through that rid still work; the text is empty because none was
  // given.
  ASSERT_TRUE(table->close(item));
  const json listed = ok("items", {{"rid", menu}, {"kind", "Menu"}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed[0][0], item);
  EXPECT_EQ(ok("text", {{"rid", listed[0][0]}, {"kind", "MenuItem"}}), "");
}

TEST_F(MenuSetTest, DefaultAndRecordedMenus) {
  const json menu = ok("create_default", json::object());
  json kinds = json::array();
  for (const json& item : ok("items", {{"rid", menu[0]}, {"kind", "Menu"}})) kinds.push_back(item[2]);
  EXPECT_EQ(kinds, json::array({"Submenu", "Submenu", "Submenu"}));

  // set_as_app_menu returns the menu it replaces: null the first time, then the first menu's
  // triple. A window menu set with a null window is recorded under main.
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", menu[0]}}), nullptr);
  const std::uint32_t second = ok("new", {{"kind", "Menu"}})[0];
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", second}}), menu);
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", second}, {"window", nullptr}}), nullptr);
  EXPECT_EQ(menus->window_menu("main"), table->get<MenuObject>(second));
  const std::uint32_t sub = ok("new", {{"kind", "Submenu"}})[0];
  EXPECT_EQ(ok("set_as_help_menu_for_nsapp", {{"rid", sub}}), nullptr);
  EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", {{"rid", sub}}), nullptr);
  // The nsapp commands accept a Submenu, but set_as_app_menu refuses that kind.
  EXPECT_EQ(call("set_as_app_menu", {{"rid", sub}}), error("a Submenu has no command set_as_app_menu"));
}

TEST_F(MenuSetTest, DeepAndSharedMenusStayCheap) {
  // A chain of 20000 submenus, each inside the one before: searches and teardown use no recursion.
  std::uint32_t top = ok("new", {{"kind", "Submenu"}})[0];
  std::uint32_t last = top;
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t next = ok("new", {{"kind", "Submenu"}, {"options", {{"id", "s" + std::to_string(i)}}}})[0];
    ok("append", {{"rid", last}, {"kind", "Submenu"}, {"items", {{next, "Submenu"}}}});
    if (last != top) {
      ASSERT_TRUE(table->close(last));  // only the menus hold it now
    }
    last = next;
  }
  EXPECT_EQ(ok("get", {{"rid", top}, {"kind", "Submenu"}, {"id", "s19999"}})[1], "s19999");
  EXPECT_EQ(call("append", {{"rid", last}, {"kind", "Submenu"}, {"items", {{top, "Submenu"}}}}),
            error("a submenu cannot be an item of itself or of its own items"));

  // A diamond 40 levels high (each level holds the next one twice): 2^40 paths, 40 objects.
  std::uint32_t below = ok("new", {{"kind", "Submenu"}})[0];
  for (int i = 0; i < 40; ++i) {
    const std::uint32_t above = ok("new", {{"kind", "Submenu"}})[0];
    ok("append", {{"rid", above}, {"kind", "Submenu"}, {"items", {{below, "Submenu"}, {below, "Submenu"}}}});
    below = above;
  }
  EXPECT_EQ(ok("get", {{"rid", below}, {"kind", "Submenu"}, {"id", "nowhere"}}), nullptr);
  // Closing top drops the table's last reference to the head of the long chain.
  ASSERT_TRUE(table->close(top));
  table->clear();  // the chain goes without recursion
}

TEST_F(MenuSetTest, OptionsNestOnlySoDeep) {
  json options = {{"text", "leaf"}};
  // The loop wraps the leaf kMaxMenuOptionsDepth + 1 times, one level more than allowed, so the
  // depth check fires and nothing is stored.
  for (int i = 0; i <= kMaxMenuOptionsDepth; ++i) options = {{"items", {options}}};
  EXPECT_EQ(call("new", {{"kind", "Menu"}, {"options", options}}), error("menu items nest more than 64 levels deep"));
  EXPECT_EQ(table->size(), 0u);
}

}  // namespace
}  // namespace qv::shell::commands
