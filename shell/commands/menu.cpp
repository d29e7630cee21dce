/*
 * Keeps an in-memory model of menus and menu items that pages create, change and read back through
 * rids in a shared resource table. menu_command_set routes each bridge command through
 * MenuCommands::run. That function takes the MenuSet lock, builds a fresh MenuCommands for the
 * call and runs one member, such as make or add_items. Commands find their object through target
 * or item_from_pair and build new objects and nested items through create and build_items. Replies
 * carry rids, ids and kind names. Rids handed out during a call that later fails are closed again,
 * so a failed call leaves no new table entries behind.
 */
#include "shell/commands/menu.h"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <utility>

#include "shell/bridge/arguments.h"
#include "shell/commands/set_support.h"

namespace qv::shell::commands {

namespace {

using nlohmann::json;

// menu_kind_name indexes this array by the MenuKind value, so its order must stay menu, item,
// check, icon, predefined, submenu. menu_kind_from_name also relies on it holding exactly six
// names.
constexpr std::string_view kKindNames[] = {"Menu", "MenuItem", "Check", "Icon", "Predefined", "Submenu"};

// The predefined items this model knows, with the text they show.
struct Predefined {
  std::string_view name;
  std::string_view text;
};
// create searches this by name and refuses any name not listed. "Separator" shows no text, and
// create marks it disabled.
constexpr Predefined kPredefined[] = {
    {"Separator", ""},
    {"Copy", "Copy"},
    {"Cut", "Cut"},
    {"Paste", "Paste"},
    {"SelectAll", "Select All"},
    {"Undo", "Undo"},
    {"Redo", "Redo"},
    {"Minimize", "Minimize"},
    {"Maximize", "Maximize"},
    {"Fullscreen", "Toggle Full Screen"},
    {"Hide", "Hide"},
    {"HideOthers", "Hide Others"},
    {"ShowAll", "Show All"},
    {"CloseWindow", "Close Window"},
    {"Quit", "Quit"},
    {"About", "About"},
    {"Services", "Services"},
    {"BringAllToFront", "Bring All to Front"},
};

// These predicates serve as Property::accepts and as the kind filter passed to target; they decide
// which kinds a command applies to. Menu is the only kind that is not an item.
bool is_item(MenuKind k) { return k != MenuKind::menu; }
bool is_container(MenuKind k) { return k == MenuKind::menu || k == MenuKind::submenu; }
bool is_check(MenuKind k) { return k == MenuKind::check; }
bool is_submenu(MenuKind k) { return k == MenuKind::submenu; }
bool is_menu(MenuKind k) { return k == MenuKind::menu; }
// Every kind except Menu and Predefined has an enabled flag that pages may read or set.
bool has_enabled_state(MenuKind k) {
  return k == MenuKind::item || k == MenuKind::check || k == MenuKind::icon || k == MenuKind::submenu;
}
bool has_accelerator(MenuKind k) { return k == MenuKind::item || k == MenuKind::check || k == MenuKind::icon; }
bool has_icon(MenuKind k) { return k == MenuKind::icon || k == MenuKind::submenu; }

// A field of a menu object that pages read and set: which objects have it, whether the call
// names their kind too, and the argument that sets it.
template <class T>
struct Property {
  T MenuObject::*field;
  // When true, the call must also carry a "kind" argument naming the object's actual kind, which
  // target compares.
  bool with_kind;
  bool (*accepts)(MenuKind);
  std::string_view key;
  // Reads the new value from the call body, given the command name and the key, for
  // write_property.
  std::expected<T, std::string> (*read)(const bridge::IpcBody&, std::string_view, std::string_view);
};
// Only "checked" is looked up without a "kind" argument. The accelerator is an optional string,
// read with read_optional_string_arg.
constexpr Property<std::string> kText{&MenuObject::text, true, is_item, "text", bridge::read_string_arg};
constexpr Property<bool> kEnabled{&MenuObject::enabled, true, has_enabled_state, "enabled", bridge::read_bool_arg};
constexpr Property<bool> kChecked{&MenuObject::checked, false, is_check, "checked", bridge::read_bool_arg};
constexpr Property<std::optional<std::string>> kAccelerator{&MenuObject::accelerator, true, has_accelerator,
                                                            "accelerator", bridge::read_optional_string_arg};

}  // namespace

// Moves the whole child list into a work list, then pops entries one at a time. Only when the
// popped pointer is the last owner are that item's children moved onto the work list before it is
// released, so its own destructor finds only moved-from entries. Items still shared elsewhere keep
// their children.
MenuObject::~MenuObject() {
  std::vector<std::shared_ptr<MenuObject>> pending = std::move(items);
  while (!pending.empty()) {
    std::shared_ptr<MenuObject> item = std::move(pending.back());
    pending.pop_back();
    // The last holder empties the item first, so its own destruction goes no deeper.
    if (item.use_count() == 1)
      for (auto& child : item->items) pending.push_back(std::move(child));
  }
}

// There is no range check, so kind must be one of the six enumerators.
std::string_view menu_kind_name(MenuKind kind) { return kKindNames[static_cast<int>(kind)]; }

// Matching is exact and case-sensitive: "Check" gives MenuKind::check, while "check" gives
// nullopt.
std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (int i = 0; i < 6; ++i)
    if (kKindNames[i] == name) return static_cast<MenuKind>(i);
  return std::nullopt;
}

// The commands over the set's state. Every entry point runs under the set's lock.
struct MenuCommands {
  // Both references live only for one run call, which builds this struct on its stack.
  MenuSet& set;
  const bridge::CommandCall& call;
  std::vector<std::uint32_t> created;  // rids handed out by this call, taken back if it fails
  using Result = std::expected<bridge::IpcReply, std::string>;
  template <class T>
  using Or = std::expected<T, std::string>;

  const std::string& command() const { return call.command; }

  // ---- arguments
  Or<const json*> member(std::string_view key) { return bridge::arg_value(call.body, command(), key); }

  // Reads a 32-bit unsigned argument such as "rid" or "position", with the bridge's error text on
  // failure.
  Or<std::uint32_t> u32(std::string_view key) { return bridge::read_u32_arg(call.body, command(), key); }

  // The object under the "rid" argument, which must be of the "kind" argument's kind when
  // `with_kind`, and of one of the kinds `accepts` allows.
  Or<std::shared_ptr<MenuObject>> target(bool with_kind, bool (*accepts)(MenuKind)) {
    // The checks run in order: a readable rid, a MenuObject under it, the kind name when required,
    // then whether that kind supports the command. The first failure becomes the error.
    auto rid = u32("rid");
    if (!rid) return std::unexpected(rid.error());
    auto object = set.table_->get<MenuObject>(*rid);
    if (!object) return std::unexpected(invalid_rid_message(*rid));
    if (with_kind) {
      auto kind = bridge::read_string_arg(call.body, command(), "kind");
      if (!kind) return std::unexpected(kind.error());
      if (*kind != menu_kind_name(object->kind))
        return std::unexpected("resource id " + std::to_string(*rid) + " is a " +
                               std::string(menu_kind_name(object->kind)) + ", not a " + *kind);
    }
    if (!accepts(object->kind))
      return std::unexpected("a " + std::string(menu_kind_name(object->kind)) + " has no command " + command());
    return object;
  }

  // An existing item given as [rid, kind].
  Or<std::shared_ptr<MenuObject>> item_from_pair(const json& pair, std::string_view key) {
    // The rid must be a non-negative integer that fits in 32 bits, and this is checked before the
    // cast below. For example, [-1, "MenuItem"] and [4294967296, "MenuItem"] both fail with the
    // generic [rid, kind] message.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() || pair[0].get<std::int64_t>() < 0 ||
        pair[0].get<std::int64_t>() > UINT32_MAX || !pair[1].is_string())
      return std::unexpected(bridge::arg_error(command(), key, bridge::invalid_value(pair, "[rid, kind]")));
    const std::int64_t rid = pair[0].get<std::int64_t>();
    auto object = set.table_->get<MenuObject>(static_cast<std::uint32_t>(rid));
    if (!object) return std::unexpected(invalid_rid_message(static_cast<std::uint32_t>(rid)));
    // The page's kind text must equal the object's actual kind name, just as target checks the
    // "kind" argument.
    if (pair[1].get_ref<const std::string&>() != menu_kind_name(object->kind))
      return std::unexpected("resource id " + std::to_string(rid) + " is a " +
                             std::string(menu_kind_name(object->kind)) + ", not a " + pair[1].get<std::string>());
    return object;
  }

  // ---- building
  Or<std::shared_ptr<MenuObject>> create(MenuKind kind, const json& options, int depth = 0) {
    // depth counts levels of items inside items within one call. With kMaxMenuOptionsDepth at 64,
    // a create at depth 65 is refused before its object is made.
    if (depth > kMaxMenuOptionsDepth)
      return std::unexpected("menu items nest more than " + std::to_string(kMaxMenuOptionsDepth) + " levels deep");
    auto object = std::make_shared<MenuObject>();
    object->kind = kind;
    // Null options mean every field keeps its default; any other value that is not a map is
    // refused.
    if (!options.is_null() && !options.is_object())
      return std::unexpected(bridge::type_error(command(), "options", options, "a map"));
    // A missing key and an explicit null are both treated as absent.
    auto field = [&](std::string_view key) -> const json* {
      if (!options.is_object()) return nullptr;
      auto found = options.find(key);
      return found == options.end() || found->is_null() ? nullptr : &*found;
    };
    auto bad = [&](std::string_view key, const json& value, std::string_view expected) {
      return std::unexpected(bridge::arg_error(command(), "options",
                                               "invalid type for `" + std::string(key) +
                                                   "`: " + bridge::describe_json_value(value) + ", expected " +
                                                   std::string(expected)));
    };
    if (const json* id = field("id")) {
      if (!id->is_string()) return bad("id", *id, "a string");
      object->id = id->get<std::string>();
    } else {
      // Generated ids come from a counter kept on the set and shared by all calls, so the first
      // generated id is "1". An id given by the page is stored as is, and no check is made against
      // ids already in use.
      object->id = std::to_string(++set.next_id_);
    }
    if (const json* text = field("text")) {
      if (!text->is_string()) return bad("text", *text, "a string");
      object->text = text->get<std::string>();
    }
    if (const json* enabled = field("enabled")) {
      if (!enabled->is_boolean()) return bad("enabled", *enabled, "a boolean");
      object->enabled = enabled->get<bool>();
    }
    if (const json* checked = field("checked")) {
      if (!checked->is_boolean()) return bad("checked", *checked, "a boolean");
      object->checked = checked->get<bool>();
    }
    if (const json* accelerator = field("accelerator")) {
      if (!accelerator->is_string()) return bad("accelerator", *accelerator, "a string");
      object->accelerator = accelerator->get<std::string>();
    }
    if (const json* native = field("nativeIcon")) {
      if (!native->is_string()) return bad("nativeIcon", *native, "a string");
      object->native_icon = native->get<std::string>();
    }
    // An icon is read only for Icon and Submenu; for other kinds the key is ignored rather than
    // refused. nativeIcon, by contrast, is stored for any kind.
    if (const json* icon = field("icon"); icon && has_icon(kind)) {
      auto image = image_from_reference(*icon, *set.table_);
      if (!image) return std::unexpected(image.error());
      object->icon = std::move(*image);
    }
    // The handler must convert through bridge::channel_from_json; otherwise the options are
    // refused as not being a channel reference.
    if (const json* handler = field("handler")) {
      auto id = bridge::channel_from_json(*handler);
      if (!id) return bad("handler", *handler, "a channel reference");
      object->handler = id;
    }
    // The item may be a name string or a map with exactly one key that names it, so {"About":
    // {...}} gives "About"; the key's value is not read. The known text fills in the text unless
    // the options gave one. Only Separator starts disabled, and this overrides any "enabled"
    // option.
    if (kind == MenuKind::predefined) {
      const json* item = field("item");
      if (item == nullptr)
        return std::unexpected(bridge::arg_error(command(), "options", "a predefined item needs `item`"));
      std::string name;
      if (item->is_string()) name = item->get<std::string>();
      else if (item->is_object() && item->size() == 1) name = item->begin().key();
      const Predefined* known = nullptr;
      for (const Predefined& p : kPredefined)
        if (p.name == name) known = &p;
      if (known == nullptr) return bad("item", *item, "a predefined menu item");
      object->predefined = name;
      if (!field("text")) object->text = std::string(known->text);
      object->enabled = name != "Separator";
    }
    // Children are built, and get their rids, before this object is added to the table, so their
    // rids enter created first.
    if (const json* items = field("items")) {
      // Only Menu and Submenu accept items. kind_of_options already picks Submenu for options
      // carrying "items", so this refusal matters for kinds the page names explicitly in "new".
      if (!object->is_container()) return bad("items", *items, "no items for this kind");
      if (!items->is_array()) return bad("items", *items, "a sequence");
      auto children = build_items(*items, *object, depth + 1);
      if (!children) return std::unexpected(children.error());
      object->items = std::move(*children);
    }
    // The rid is stored on the object so later replies can name it; run closes it again if the
    // call fails afterwards.
    object->rid = set.table_->add(object);
    created.push_back(object->rid);
    return object;
  }

  // The kind of an item given as options: the page's item classes, told apart by their fields.
  static MenuKind kind_of_options(const json& options) {
    // The tests run in this order, so options with both "items" and "checked" make a Submenu. For
    // example, {"text": "Save"} makes a MenuItem, and options with only "nativeIcon" make an Icon.
    if (options.contains("items")) return MenuKind::submenu;
    if (options.contains("item")) return MenuKind::predefined;
    if (options.contains("checked")) return MenuKind::check;
    if (options.contains("icon") || options.contains("nativeIcon")) return MenuKind::icon;
    return MenuKind::item;
  }

  // Items given as [rid, kind] pairs or as options of new items, for insertion into `container`.
  Or<std::vector<std::shared_ptr<MenuObject>>> build_items(const json& list, const MenuObject& container,
                                                           int depth = 0) {
    std::vector<std::shared_ptr<MenuObject>> items;
    // Each element is either options for a new object or a [rid, kind] reference to an existing
    // one. The first bad element ends the build with its error.
    for (const json& element : list) {
      Or<std::shared_ptr<MenuObject>> item =
          element.is_object() ? create(kind_of_options(element), element, depth) : item_from_pair(element, "items");
      if (!item) return std::unexpected(item.error());
      // A Menu may only be a root; it can be attached neither as a new object nor by reference.
      if ((*item)->kind == MenuKind::menu) return std::unexpected(std::string("a Menu cannot be an item of a menu"));
      // Refuses an item that is the container or holds it somewhere below, so the item graph
      // cannot form a cycle. One existing item may still be listed in several containers.
      if (contains(**item, container))
        return std::unexpected(std::string("a submenu cannot be an item of itself or of its own items"));
      items.push_back(std::move(*item));
    }
    return items;
  }

  // Calls `visit` for every object below `root` (each once, however often it is shared) until it
  // returns true; answers whether it did. Iterative: menus may nest deeply and share items.
  template <class Visit>
  static bool any_below(const MenuObject& root, Visit visit) {
    // The seen set keeps a subtree shared by several parents from being expanded more than once.
    std::deque<const MenuObject*> pending{&root};  // breadth first
    std::unordered_set<const MenuObject*> seen{&root};
    while (!pending.empty()) {
      const MenuObject* next = pending.front();
      pending.pop_front();
      for (const auto& item : next->items) {
        if (visit(item)) return true;
        if (seen.insert(item.get()).second) pending.push_back(item.get());
      }
    }
    return false;
  }

  // Whether `target` is `root` or lies somewhere below it.
  static bool contains(const MenuObject& root, const MenuObject& target) {
    // Comparison is by address, so a different object with the same id does not count.
    return &root == &target ||
           any_below(root, [&](const std::shared_ptr<MenuObject>& item) { return item.get() == &target; });
  }

  // [rid, id, kind] of an item; an item whose rid the page closed gets a fresh one.
  json describe_item(const std::shared_ptr<MenuObject>& item) {
    // If the table no longer maps the stored rid to this very object, for example after the page
    // closed it, the object is added again and the new rid is stored. The page thus always
    // receives a rid that resolves, and a listing can add table entries.
    if (set.table_->get_any(item->rid) != item) item->rid = set.table_->add(item);
    return json::array({item->rid, item->id, menu_kind_name(item->kind)});
  }

  // The first item with the id, breadth first: a menu's own items before their items.
  static std::shared_ptr<MenuObject> find(const MenuObject& root, std::string_view id) {
    // Because the walk is breadth first, the shallowest match wins when ids repeat.
    std::shared_ptr<MenuObject> found;
    any_below(root, [&](const std::shared_ptr<MenuObject>& item) {
      if (item->id == id) found = item;
      return found != nullptr;
    });
    return found;
  }

  std::shared_ptr<MenuObject> default_menu() {
    // Builds File, Edit and Window submenus that list predefined items by name. They go through
    // create like page options, so every object in them gets an id and a rid.
    auto submenu = [&](std::string text, std::vector<std::string_view> names) {
      json items = json::array();
      for (std::string_view name : names) items.push_back(json{{"item", name}});
      return json{{"text", std::move(text)}, {"items", std::move(items)}};
    };
    json options{
        {"items", json::array({
                      submenu("File", {"CloseWindow", "Quit"}),
                      submenu("Edit", {"Undo", "Redo", "Separator", "Cut", "Copy", "Paste", "Separator", "SelectAll"}),
                      submenu("Window", {"Minimize", "Maximize", "Separator", "CloseWindow"}),
                  })}};
    return *create(MenuKind::menu, options);  // fixed options: cannot fail
  }

  // Answers [rid, id] of the previously recorded menu, or null when none was recorded.
  json pair_or_null(const std::shared_ptr<MenuObject>& menu) {
    if (!menu) return nullptr;
    json item = describe_item(menu);
    return json::array({item[0], item[1]});
  }

  // ---- the commands
  Result ok(const json& value) { return json_result(value); }

  // Unknown kind names are refused with the list of all six accepted names.
  Result make() {  // "new"
    auto kind_text = bridge::read_string_arg(call.body, command(), "kind");
    if (!kind_text) return std::unexpected(kind_text.error());
    auto kind = menu_kind_from_name(*kind_text);
    if (!kind)
      return std::unexpected(bridge::arg_error(command(), "kind",
                                               "unknown variant `" + *kind_text +
                                                   "`, expected one of `Menu`, `MenuItem`, `Check`, "
                                                   "`Icon`, `Predefined`, `Submenu`"));
    auto options = bridge::optional_arg_value(call.body, command(), "options");
    if (!options) return std::unexpected(options.error());
    // A separate "handler" argument is merged into the options as their "handler" field, replacing
    // one given there; null options plus a handler become a map holding only that handler. If the
    // options are neither null nor a map, the handler is dropped and create reports the options'
    // type.
    json with_handler = *options ? **options : json(nullptr);
    if (auto handler = bridge::optional_arg_value(call.body, command(), "handler"); handler && *handler) {
      if (with_handler.is_null()) with_handler = json::object();
      if (with_handler.is_object()) with_handler["handler"] = **handler;
    }
    auto object = create(*kind, with_handler);
    if (!object) return std::unexpected(object.error());
    return ok(json::array({(*object)->rid, (*object)->id}));
  }

  // Answers [rid, id] of the new default menu, as "new" does.
  Result create_default() {
    auto object = default_menu();
    return ok(json::array({object->rid, object->id}));
  }

  // A field the page reads ("text", "is_enabled", "is_checked") and sets ("set_...").
  template <const auto& property>
  Result read_property() {
    // property is one of the constexpr Property objects above, so the field, the kind rule and the
    // argument key are fixed at compile time for each registered command.
    auto object = target(property.with_kind, property.accepts);
    if (!object) return std::unexpected(object.error());
    return ok((**object).*property.field);
  }

  template <const auto& property>
  Result write_property() {
    auto object = target(property.with_kind, property.accepts);
    if (!object) return std::unexpected(object.error());
    // The value is read only after the target passed its checks, so a wrong rid is reported before
    // a bad value.
    auto value = property.read(call.body, command(), property.key);
    if (!value) return std::unexpected(value.error());
    (**object).*property.field = std::move(*value);
    return ok(nullptr);
  }

  Result set_icon() {
    auto object = target(true, has_icon);
    if (!object) return std::unexpected(object.error());
    auto icon = bridge::optional_arg_value(call.body, command(), "icon");
    if (!icon) return std::unexpected(icon.error());
    // When the call gives no icon value, the icon is cleared rather than refused.
    if (*icon == nullptr) {
      (*object)->icon.reset();
      return ok(nullptr);
    }
    auto image = image_from_reference(**icon, *set.table_);
    // Image errors are wrapped with the command name and the "icon" key.
    if (!image) return std::unexpected(bridge::arg_error(command(), "icon", image.error()));
    (*object)->icon = std::move(*image);
    return ok(nullptr);
  }

  enum class Where { start, end, at_position };

  // "append", "prepend" and "insert".
  template <Where where>
  Result add_items() {
    auto object = target(true, is_container);
    if (!object) return std::unexpected(object.error());
    auto list = member("items");
    if (!list) return std::unexpected(list.error());
    if (!(*list)->is_array()) return std::unexpected(bridge::type_error(command(), "items", **list, "a sequence"));
    // "prepend" inserts at 0 and "append" at the current size. For a Submenu with 3 items,
    // "insert" accepts positions 0 to 3, and position 3 appends.
    std::size_t at = where == Where::start ? 0 : (*object)->items.size();
    if (where == Where::at_position) {
      auto position = u32("position");
      if (!position) return std::unexpected(position.error());
      if (*position > (*object)->items.size())
        return std::unexpected("position " + std::to_string(*position) + " is past the end of the menu (" +
                               std::to_string((*object)->items.size()) + " items)");
      at = *position;
    }
    // Every item is built and checked before any is inserted, so a failure leaves the container's
    // list unchanged.
    auto items = build_items(**list, **object);
    if (!items) return std::unexpected(items.error());
    auto& children = (*object)->items;
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), items->begin(), items->end());
    return ok(nullptr);
  }

  Result remove() {
    auto object = target(true, is_container);
    if (!object) return std::unexpected(object.error());
    auto pair = member("item");
    if (!pair) return std::unexpected(pair.error());
    auto item = item_from_pair(**pair, "item");
    if (!item) return std::unexpected(item.error());
    auto& children = (*object)->items;
    // Comparison is by object identity, and only the first occurrence is removed if the item is
    // listed more than once.
    auto found = std::find(children.begin(), children.end(), *item);
    if (found == children.end()) return std::unexpected(std::string("the item is not in this menu"));
    children.erase(found);
    return ok(nullptr);
  }

  Result remove_at() {
    auto object = target(true, is_container);
    if (!object) return std::unexpected(object.error());
    auto position = u32("position");
    if (!position) return std::unexpected(position.error());
    auto& children = (*object)->items;
    // A position past the end is not an error; the reply is null. Otherwise the removed item is
    // described: with items [a, b], position 0 removes a and answers a's [rid, id, kind].
    if (*position >= children.size()) return ok(nullptr);
    auto item = children[*position];
    children.erase(children.begin() + *position);
    return ok(describe_item(item));
  }

  Result items() {
    auto object = target(true, is_container);
    if (!object) return std::unexpected(object.error());
    json list = json::array();
    for (const auto& item : (*object)->items) list.push_back(describe_item(item));
    return ok(list);
  }

  Result get() {
    auto object = target(true, is_container);
    if (!object) return std::unexpected(object.error());
    auto id = bridge::read_string_arg(call.body, command(), "id");
    if (!id) return std::unexpected(id.error());
    // Searches the whole tree below the container, not only its direct items.
    auto found = find(**object, *id);
    return ok(found ? describe_item(found) : json(nullptr));
  }

  Result popup() {
    auto object = target(true, is_container);
    if (!object) return std::unexpected(object.error());
    // The target is still validated first, so a bad rid or kind gets its own error.
    return std::unexpected(std::string("menus cannot be shown on this platform"));
  }

  Result set_as_app_menu() {
    auto object = target(false, is_menu);
    if (!object) return std::unexpected(object.error());
    // Replaces the recorded application menu and answers the one it replaced, via pair_or_null.
    auto previous = std::exchange(set.app_menu_, *object);
    return ok(pair_or_null(previous));
  }

  Result set_as_window_menu() {
    auto object = target(false, is_menu);
    if (!object) return std::unexpected(object.error());
    auto window = bridge::read_optional_string_arg(call.body, command(), "window");
    if (!window) return std::unexpected(window.error());
    // Without a "window" argument, the label of the calling webview's window is used, or the empty
    // string when the call has no webview. Each label holds one menu.
    std::string label = window->value_or(call.webview ? call.webview->window_label() : std::string());
    auto& slot = set.window_menus_[label];
    auto previous = std::exchange(slot, *object);
    return ok(pair_or_null(previous));
  }

  // "set_as_windows_menu_for_nsapp" and "set_as_help_menu_for_nsapp": the roles of another
  // system's application menu, with nothing to do here.
  Result set_nsapp_role() {
    // Only checks that the rid names a Submenu, then succeeds.
    auto object = target(false, is_submenu);
    if (!object) return std::unexpected(object.error());
    return ok(nullptr);
  }

  // Runs one command under the set's lock; a failed command takes back the rids it handed out.
  static Result run(MenuSet& set, const bridge::CommandCall& call, Result (MenuCommands::*command)()) {
    // The lock is held for the whole command, including the closing of rids after a failure.
    std::lock_guard lock(set.lock_);
    MenuCommands commands{set, call};
    Result result = (commands.*command)();
    // created lists every object this call made, nested ones included, even those already linked
    // into a parent built in the same call.
    if (!result)
      for (std::uint32_t rid : commands.created) set.table_->close(rid);
    return result;
  }
};

// Returns a copy of the pointer taken under the lock, or null when no menu was recorded.
std::shared_ptr<MenuObject> MenuSet::app_menu() const {
  std::lock_guard lock(lock_);
  return app_menu_;
}

std::shared_ptr<MenuObject> MenuSet::window_menu(std::string_view label) const {
  std::lock_guard lock(lock_);
  // The map's transparent comparator lets a string_view label be looked up without building a
  // string.
  auto found = window_menus_.find(label);
  return found == window_menus_.end() ? nullptr : found->second;
}

// Every command name maps to one MenuCommands member, run through MenuCommands::run. The property
// commands share the two templates, and both nsapp roles share one member.
bridge::CommandSet menu_command_set(std::shared_ptr<MenuSet> menus) {
  auto on = [&](MenuCommands::Result (MenuCommands::*command)()) {
    return answer(menus, [command](MenuSet& set, const bridge::CommandCall& call) {
      return MenuCommands::run(set, call, command);
    });
  };
  using W = MenuCommands::Where;
  return bridge::CommandSet{
      .name = "menu",
      .commands =
          {
              {"new", on(&MenuCommands::make)},
              {"append", on(&MenuCommands::add_items<W::end>)},
              {"prepend", on(&MenuCommands::add_items<W::start>)},
              {"insert", on(&MenuCommands::add_items<W::at_position>)},
              {"remove", on(&MenuCommands::remove)},
              {"remove_at", on(&MenuCommands::remove_at)},
              {"items", on(&MenuCommands::items)},
              {"get", on(&MenuCommands::get)},
              {"popup", on(&MenuCommands::popup)},
              {"create_default", on(&MenuCommands::create_default)},
              {"set_as_app_menu", on(&MenuCommands::set_as_app_menu)},
              {"set_as_window_menu", on(&MenuCommands::set_as_window_menu)},
              {"text", on(&MenuCommands::read_property<kText>)},
              {"set_text", on(&MenuCommands::write_property<kText>)},
              {"is_enabled", on(&MenuCommands::read_property<kEnabled>)},
              {"set_enabled", on(&MenuCommands::write_property<kEnabled>)},
              {"set_accelerator", on(&MenuCommands::write_property<kAccelerator>)},
              {"set_as_windows_menu_for_nsapp", on(&MenuCommands::set_nsapp_role)},
              {"set_as_help_menu_for_nsapp", on(&MenuCommands::set_nsapp_role)},
              {"is_checked", on(&MenuCommands::read_property<kChecked>)},
              {"set_checked", on(&MenuCommands::write_property<kChecked>)},
              {"set_icon", on(&MenuCommands::set_icon)},
          },
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::commands
