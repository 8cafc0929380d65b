// Further tray icons of pages. The arguments are read here; the work is
// desktop::PageTrays'.
#include <cstdint>

#include "bridge/args.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "desktop/trays.hpp"

namespace velquor::bridge {
namespace {

using nlohmann::json;
using desktop::Handle;

// Reads the keys the call carries into `options`; a key that is absent stays
// empty, so the icon keeps that part. Null clears a text, the image or the
// menu, and shows a hidden icon.
std::expected<void, Error> read_options(const Args& read, const desktop::TrayLimits& limits,
                                        desktop::TrayOptions& options) {
  // member() gives a null pointer for an absent key and a pointer to a JSON null for a key set to
  // null; the two mean "keep" and "clear", so they must not be merged.
  const auto present = [&](std::string_view key) { return read.member(key) != nullptr; };
  for (const std::string_view key : {"title", "tooltip"}) {
    if (!present(key)) continue;
    // Null arrives as an empty optional and is stored as "", which clears the text. The limit
    // counts bytes, not characters, so text outside ASCII reaches it sooner.
    auto value = read.optional_text(key);
    if (!value) return std::unexpected(value.error());
    if (*value && (*value)->size() > limits.max_text_bytes)
      return std::unexpected(read.error("text too long for key", key));
    (key == "title" ? options.title : options.tooltip) = value->value_or("");
  }
  if (present("visible")) {
    auto visible = read.optional_flag("visible");
    if (!visible) return std::unexpected(visible.error());
    // The option is set even for null, and then to true; only an absent key leaves it unset.
    options.visible = visible->value_or(true);
  }
  for (const std::string_view key : {"icon", "menu"}) {
    if (!present(key)) continue;
    // 0 stands for "no image" or "no menu". It cannot clash with a real handle, because resource
    // ids start at 1.
    Handle rid = 0;
    if (!read.member(key)->is_null()) {
      // The lower bound of 1 keeps a page from sending 0 as a number; clearing is done with null
      // alone.
      auto value = read.integer(key, 1, INT64_MAX);
      if (!value) return std::unexpected(value.error());
      rid = static_cast<Handle>(*value);
    }
    (key == "icon" ? options.icon : options.menu) = rid;
  }
  return {};
}

// The one form in which an icon is answered, shared by find() and create().
json icon_json(const desktop::TrayIconRef& icon) { return json{{"rid", icon.rid}, {"id", icon.id}}; }

// An id with no icon for the calling page is not an error; it answers null.
Answer find(OperationCall& call) {
  desktop::PageTrays* trays = call.targets.trays;
  if (trays == nullptr) return std::unexpected(not_installed("tray"));
  auto id = call.arguments().text("id");
  if (!id) return std::unexpected(id.error());
  auto found = trays->find(call.caller.window_label, *id);
  return found ? icon_json(*found) : json(nullptr);
}

// Everything is read and checked before trays->create() is called, so a bad argument leaves no
// half-made icon behind. The page may leave out any of the keys, the id included.
Answer create(OperationCall& call) {
  desktop::PageTrays* trays = call.targets.trays;
  if (trays == nullptr) return std::unexpected(not_installed("tray"));
  const Args read(call.name, call.args);
  desktop::TrayOptions options;
  if (auto done = read_options(read, trays->limits(), options); !done) return std::unexpected(done.error());
  if (read.member("id") != nullptr) {
    auto id = read.text("id");
    if (!id) return std::unexpected(id.error());
    // Checked here so that the page gets an error naming the key "id".
    if (!desktop::is_page_tray_id(*id))
      return std::unexpected(read.error(
          "expected 1 to 64 letters, digits, '.', '_' or '-' (not the shell's own id) for key", "id"));
    options.id = std::move(*id);
  }
  // Made under the caller's window label, which ties the icon to that page; the options are moved
  // and must not be used afterwards.
  auto made = trays->create(call.caller.window_label, std::move(options));
  if (!made) return std::unexpected(made.error());
  return icon_json(*made);
}

Answer remove(OperationCall& call) {
  desktop::PageTrays* trays = call.targets.trays;
  if (trays == nullptr) return std::unexpected(not_installed("tray"));
  // The range makes the cast to Handle below hold a positive value; whether the icon belongs to
  // this page is for remove() to decide.
  auto rid = call.arguments().integer("rid", 1, INT64_MAX);
  if (!rid) return std::unexpected(rid.error());
  if (auto done = trays->remove(call.caller.window_label, static_cast<Handle>(*rid)); !done)
    return std::unexpected(done.error());
  return nullptr;
}

// A setter changes one part of the icon "rid"; its key must be there (null
// clears it; a visibility is a boolean).
Answer set_one(OperationCall& call, std::string_view key) {
  // Shared body of the setters: find the icon, check the one key, then send a change that carries
  // nothing else.
  desktop::PageTrays* trays = call.targets.trays;
  if (trays == nullptr) return std::unexpected(not_installed("tray"));
  const Args read(call.name, call.args);
  auto rid = read.integer("rid", 1, INT64_MAX);
  if (!rid) return std::unexpected(rid.error());
  // The icon is checked before the value, so a call on an unknown icon reports that, whatever else
  // is wrong with it.
  if (auto known = trays->known(call.caller.window_label, static_cast<Handle>(*rid)); !known)
    return std::unexpected(known.error());
  // read_options() takes an absent key to mean "keep", so without this test a setter called
  // without its value would succeed and change nothing.
  if (read.member(key) == nullptr) return std::unexpected(read.error("missing required key", key));
  // read_options() would take null as true, which suits creation; a setter must be told which
  // state is wanted.
  if (key == "visible" && !read.member(key)->is_boolean())
    return std::unexpected(read.error("expected a boolean for key", key));
  // Copies just the one key into a fresh object. A call to tray.set_icon that also carries "title"
  // therefore changes the icon and leaves the title alone.
  json only = json::object();
  only[std::string(key)] = *read.member(key);
  desktop::TrayOptions options;
  if (auto done = read_options(Args(call.name, only), trays->limits(), options); !done)
    return std::unexpected(done.error());
  if (auto done = trays->change(call.caller.window_label, static_cast<Handle>(*rid), std::move(options)); !done)
    return std::unexpected(done.error());
  return nullptr;
}
// The operation table takes handlers with the call as their only parameter, so each setter fixes
// its key in a small function.
Answer set_icon(OperationCall& call) { return set_one(call, "icon"); }
Answer set_menu(OperationCall& call) { return set_one(call, "menu"); }
Answer set_title(OperationCall& call) { return set_one(call, "title"); }
Answer set_tooltip(OperationCall& call) { return set_one(call, "tooltip"); }
Answer set_visible(OperationCall& call) { return set_one(call, "visible"); }

// The names after "tray.set_" match the keys that set_one() and read_options() compare with,
// except for the prefix.
constexpr Operation kOperations[] = {
    {"tray.find", &find},         {"tray.create", &create},       {"tray.remove", &remove},
    {"tray.set_icon", &set_icon}, {"tray.set_menu", &set_menu},   {"tray.set_title", &set_title},
    {"tray.set_tooltip", &set_tooltip}, {"tray.set_visible", &set_visible},
};

}  // namespace

// One object for the whole process, made when first asked for.
const Kind& tray_kind() {
  static const Kind kind{"tray", "allow-tray", kOperations};
  return kind;
}

}  // namespace velquor::bridge
