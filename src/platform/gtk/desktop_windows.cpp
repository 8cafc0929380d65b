/*
 * Answers a page's questions about its window, the monitors, the theme and the well-known
 * directories, and carries out its requests on the window, through GTK, GDK and WebKitGTK. Callers
 * name a window by label, and the methods look it up among the watched records that attach() adds
 * and forget() removes, so an unknown label yields nothing, false or a silent return. Each record
 * also follows one view through signals, which come together in gone() to end an inspection and
 * report the label to the page-gone handler. Rectangles from GDK are multiplied by the scale
 * factor before they leave.
 */
#include "platform/gtk/desktop_windows.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/common/package_record.hpp"
#include "platform/gtk/bridge_messages.hpp"
#include "base/exception_barrier.hpp"
#include "ports/known_directories.hpp"

namespace velquor::platform::gtk {
namespace {

// gtk_widget_get_toplevel() returns the topmost ancestor, which for a view not yet placed in a
// window is the view itself or a loose container; the GTK_IS_WINDOW test turns that case into
// null.
GtkWindow* toplevel_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// GDK counts in application pixels and the ports in device pixels: 1920x1080 at scale 2 becomes
// 3840x2160. The position is multiplied as well as the size.
ports::Rect scaled(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

// The model may be null, which becomes an empty name. Geometry covers the whole monitor, while the
// work area leaves out panels and docks; both use this monitor's own scale factor, so they can be
// compared with each other.
ports::Monitor monitor_of(GdkMonitor* monitor) {
  ports::Monitor m;
  const char* model = gdk_monitor_get_model(monitor);
  m.name = model != nullptr ? model : "";
  m.scale_factor = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  m.geometry = scaled(geometry, m.scale_factor);
  m.work_area = scaled(work, m.scale_factor);
  m.primary = gdk_monitor_is_primary(monitor);
  return m;
}

// Dark when the application preference asks for it or the theme's name contains "dark" in any
// case: with the preference off, "Adwaita-dark" gives Dark and "Adwaita" gives Light. Without GTK
// settings, that is without a default screen, the answer is Light.
ports::Theme theme_now() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return ports::Theme::Light;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  // g_object_get() hands over a newly allocated string, so it needs an owner here; it may also be
  // null, which is then searched as an empty name.
  GCharPtr theme_name(name);
  std::string lower = theme_name ? theme_name.get() : "";
  // std::tolower() is undefined for negative values, so each char goes through unsigned char
  // first; theme names may hold bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefer_dark || lower.find("dark") != std::string::npos ? ports::Theme::Dark : ports::Theme::Light;
}

// $TMPDIR when set and not empty, else /tmp, looked up on every call.
std::string temporary_directory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// A user directory may have no configured place, which gives nothing rather than an empty path.
// The string belongs to GLib, so the caller receives a copy.
std::optional<std::string> special(GUserDirectory directory) {
  const char* path = g_get_user_special_dir(directory);
  if (path == nullptr) return std::nullopt;
  return std::string(path);
}

// Whether the window manager has given the window this state. On X11 its own
// record, _NET_WM_STATE on the X server, is read: GDK does not follow
// "above" there, and learns of "maximised" only when it has handled the
// manager's notice, which a call right after the change may precede.
bool wm_state(GdkWindow* native, const char* atom, bool gdk_view) {
#ifdef GDK_WINDOWING_X11
  // For an X11 window the property alone decides: if it is absent or cannot be read the state
  // counts as not set, and gdk_view is not consulted. Null windows and other backends fall through
  // to gdk_view.
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    GdkAtom type = GDK_NONE;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    bool found = false;
    if (gdk_property_get(native, gdk_atom_intern_static_string("_NET_WM_STATE"),
                         gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type, &format, &length,
                         &data) &&
        data != nullptr) {
      const std::unique_ptr<guchar, GFreeDeleter> owned(data);
      const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
      const GdkAtom wanted = gdk_atom_intern(atom, FALSE);
      // GDK converts a property of type ATOM into an array of GdkAtom and gives its length in
      // bytes, hence the division: with 8-byte atoms, a length of 24 means three states to
      // compare.
      for (gint i = 0; i < length / static_cast<gint>(sizeof(GdkAtom)); ++i) found = found || atoms[i] == wanted;
    }
    return found;
  }
#endif
  (void)atom;
  return gdk_view;
}

// The window manager keeps the two directions as separate states, and both must be set. A window
// stretched only vertically is therefore not maximised, and toggle_maximize() will maximise it.
// Off X11 both calls come down to GTK's own answer.
bool maximized(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return wm_state(native, "_NET_WM_STATE_MAXIMIZED_VERT", gtk_window_is_maximized(window)) &&
         wm_state(native, "_NET_WM_STATE_MAXIMIZED_HORZ", gtk_window_is_maximized(window));
}

}  // namespace

GtkDesktopOps::GtkDesktopOps(std::string app_id, PageGone page_gone)
    : app_id_(std::move(app_id)), page_gone_(std::move(page_gone)) {}

GtkDesktopOps::~GtkDesktopOps() = default;

// The window is kept as a plain pointer, so it must stay alive until forget() is called with its
// label. The "add" signal is connected only if the view already sits in a toplevel; without one, a
// later replacement of the view goes unnoticed here. Labels should be unique, since find() stops
// at the first match while forget() removes every match.
void GtkDesktopOps::attach(ShellWindow& window) {
  auto watched = std::make_unique<Watched>();
  watched->label = window.label();
  watched->window = &window;
  if (GtkWindow* toplevel = window.view() != nullptr ? toplevel_of(window.view()) : nullptr) {
    watched->toplevel = GObjectPtr<GtkWindow>::retain(toplevel);
    watched->added = SignalConnection(toplevel, "add", G_CALLBACK(&GtkDesktopOps::on_added), this);
  }
  connect(*watched, window.view());
  watched_.push_back(std::move(watched));
}

namespace {

// A view's settings as a new object of its own: every property that can be
// written after construction, copied.
GObjectPtr<WebKitSettings> settings_copy(WebKitSettings* from) {
  // Starts from WebKit's defaults, so a property skipped below keeps its default value in the copy
  // rather than the source's.
  auto to = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  guint count = 0;
  GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(from), &count);
  for (guint i = 0; i < count; ++i) {
    const GParamSpec* spec = specs[i];
    const auto flags = spec->flags;
    // Copying needs both reading and writing. Construct-only properties cannot be set on an
    // existing object, and deprecated ones are left out.
    if ((flags & G_PARAM_READWRITE) != G_PARAM_READWRITE || (flags & (G_PARAM_CONSTRUCT_ONLY | G_PARAM_DEPRECATED)) != 0)
      continue;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, spec->value_type);
    g_object_get_property(G_OBJECT(from), spec->name, &value);
    g_object_set_property(G_OBJECT(to.get()), spec->name, &value);
    g_value_unset(&value);
  }
  // The array belongs to the caller, but the specs in it belong to the class, so only the array is
  // freed.
  g_free(specs);
  return to;
}

}  // namespace

// A window that replaces its view adds the new one to itself: the page of
// the old view is gone, and the new view is the one to watch.
void GtkDesktopOps::on_added(GtkContainer* container, GtkWidget* widget, gpointer self) {
  // Any child added to the toplevel raises this signal; only a web view can mean a new page.
  if (!WEBKIT_IS_WEB_VIEW(widget)) return;
  base::guarded("page gone", [&] {
    auto* ops = static_cast<GtkDesktopOps*>(self);
    for (const auto& w : ops->watched_) {
      if (GTK_CONTAINER(w->toplevel.get()) != container) continue;
      // The view already being watched has not been replaced, so no page is reported gone.
      if (w->view.get() == WEBKIT_WEB_VIEW(widget)) return;
      // The new view is connected before the handler runs, so a handler that causes a load in it
      // finds its signals already followed.
      ops->connect(*w, WEBKIT_WEB_VIEW(widget));
      if (ops->page_gone_) ops->page_gone_(w->label);
      return;
    }
  });
}

// The old connections go first, so a replaced view no longer reports for this record. The record
// holds its own reference to the view, which keeps the pointer comparisons in gone() and
// on_added() valid even after the window drops it. A null view leaves the record watching nothing.
void GtkDesktopOps::connect(Watched& watched, WebKitWebView* view) {
  watched.load_changed.disconnect();
  watched.terminated.disconnect();
  watched.view = GObjectPtr<WebKitWebView>::retain(view);
  if (view == nullptr) return;
  watched.load_changed =
      SignalConnection(view, "load-changed", G_CALLBACK(&GtkDesktopOps::on_load_changed), this);
  watched.terminated =
      SignalConnection(view, "web-process-terminated", G_CALLBACK(&GtkDesktopOps::on_terminated), this);
}

void GtkDesktopOps::forget(std::string_view label) {
  std::erase_if(watched_, [label](const auto& w) { return w->label == label; });
}

const GtkDesktopOps::Watched* GtkDesktopOps::find(std::string_view label) const {
  for (const auto& w : watched_)
    if (w->label == label) return w.get();
  return nullptr;
}

// Asks the window for its present view instead of using the record's reference, so requests reach
// the view the window shows now.
WebKitWebView* GtkDesktopOps::view_of(std::string_view label) const {
  const Watched* w = find(label);
  return w != nullptr ? w->window->view() : nullptr;
}

// A committed load means another document now fills the view: the page that
// was there, and whatever it made, is gone.
void GtkDesktopOps::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The first committed load in a view is reported too, so the page-gone handler must accept a
  // label whose page had made nothing yet. The work runs inside guarded() because a C++ exception
  // must not unwind through GLib's C frames.
  base::guarded("page gone", [&] { static_cast<GtkDesktopOps*>(self)->gone(view); });
}

// The page is lost whatever the reason for the end of its process, so the reason is not looked at.
void GtkDesktopOps::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
  base::guarded("page gone", [&] { static_cast<GtkDesktopOps*>(self)->gone(view); });
}

// The page-gone handler runs while watched_ is being walked, so it must not attach or forget
// windows. The inspection ends first, so by then the view has its shared settings back.
void GtkDesktopOps::gone(WebKitWebView* view) {
  for (const auto& w : watched_) {
    if (w->view.get() != view) continue;
    end_inspection(*w);
    if (page_gone_) page_gone_(w->label);
  }
}

// A held reference in shared_settings is the sign that the view runs on its own copy; when it is
// empty there is nothing to undo. It is emptied before the inspector closes, so a nested call
// returns at once. Putting the shared object back drops the view's use of the copy, and with it
// the developer extras.
void GtkDesktopOps::end_inspection(Watched& watched) {
  if (!watched.shared_settings) return;
  auto shared = std::move(watched.shared_settings);
  watched.shared_settings = {};
  WebKitWebView* view = watched.view.get();
  if (view == nullptr) return;
  webkit_web_inspector_close(webkit_web_view_get_inspector(view));
  webkit_web_view_set_settings(view, shared.get());
}

// Gives nothing when the label is unknown or the view is in no toplevel.
std::optional<ports::WindowFacts> GtkDesktopOps::window(std::string_view label) const {
  WebKitWebView* view = view_of(label);
  if (view == nullptr) return std::nullopt;
  GtkWindow* window = toplevel_of(view);
  if (window == nullptr) return std::nullopt;
  GtkWidget* widget = GTK_WIDGET(window);
  ports::WindowFacts facts;
  const char* title = gtk_window_get_title(window);
  facts.title = title != nullptr ? title : "";
  facts.theme = theme_now();
  facts.scale_factor = gtk_widget_get_scale_factor(widget);
  facts.visible = gtk_widget_get_visible(widget);
  facts.focused = gtk_window_is_active(window);
  facts.maximized = gtk_window_is_maximized(window);
  facts.decorated = gtk_window_get_decorated(window);
  facts.resizable = gtk_window_get_resizable(window);
  facts.closable = gtk_window_get_deletable(window);
  // GTK 3 offers no separate maximise flag to read, so resizable stands in for it; likewise only
  // windows with the normal type hint count as minimizable.
  facts.maximizable = facts.resizable;
  facts.minimizable = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
  facts.enabled = gtk_widget_is_sensitive(widget);
  GdkWindow* native = gtk_widget_get_window(widget);
  // Minimised, fullscreen, always-on-top and monitor are read from the GdkWindow, so in this
  // branch they keep their defaults, and the inner and outer rectangles are equal.
  if (native == nullptr) {
    // Never shown yet: GTK's requested size and place are all there is.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    const int s = facts.scale_factor;
    facts.inner = facts.outer = {x * s, y * s, width * s, height * s};
    return facts;
  }
  const GdkWindowState state = gdk_window_get_state(native);
  facts.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  facts.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  facts.always_on_top = wm_state(native, "_NET_WM_STATE_ABOVE", (state & GDK_WINDOW_STATE_ABOVE) != 0);
  // Replaces GTK's earlier answer with the window manager's record, so a query right after a
  // change agrees with toggle_maximize().
  facts.maximized = maximized(window);
  const int s = facts.scale_factor;
  int x = 0, y = 0;
  gdk_window_get_origin(native, &x, &y);
  // At scale 2, an origin of (100, 50) and a size of 800x600 give {200, 100, 1600, 1200}. The
  // outer rectangle comes from the frame extents, which take in the window manager's decorations.
  facts.inner = {x * s, y * s, gdk_window_get_width(native) * s, gdk_window_get_height(native) * s};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(native, &frame);
  facts.outer = scaled(frame, s);
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(native), native))
    facts.monitor = monitor_of(monitor);
  return facts;
}

// In GDK's index order, with the primary one marked by its flag rather than placed first. No
// display gives an empty list.
std::vector<ports::Monitor> GtkDesktopOps::monitors() const {
  std::vector<ports::Monitor> all;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return all;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) all.push_back(monitor_of(monitor));
  return all;
}

// Only while the user works in one of the shell's windows: a hidden or
// background shell has no business following the pointer over the desktop.
std::optional<ports::Point> GtkDesktopOps::cursor_position() const {
  const bool focused = std::any_of(watched_.begin(), watched_.end(), [](const auto& w) {
    WebKitWebView* view = w->window->view();
    GtkWindow* window = view != nullptr ? toplevel_of(view) : nullptr;
    return window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window);
  });
  if (!focused) return std::nullopt;
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return ports::Point{x, y};
}

// The direction comes from maximized(), which reads the window manager's own record on X11, so two
// quick calls do not both act on GDK's older view. True means that the request was made; the
// manager may still decline it.
bool GtkDesktopOps::toggle_maximize(std::string_view label) {
  WebKitWebView* view = view_of(label);
  GtkWindow* window = view != nullptr ? toplevel_of(view) : nullptr;
  if (window == nullptr) return false;
  if (maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
  return true;
}

// A request to the window manager as well: the result says the window was found, and window()
// reports whether the state was really granted.
bool GtkDesktopOps::set_always_on_top(std::string_view label, bool on) {
  WebKitWebView* view = view_of(label);
  GtkWindow* window = view != nullptr ? toplevel_of(view) : nullptr;
  if (window == nullptr) return false;
  gtk_window_set_keep_above(window, on);
  return true;
}

// The view's allocation inside its window, not its place on the desktop, scaled by the view's own
// factor.
std::optional<ports::Rect> GtkDesktopOps::webview_bounds(std::string_view label) const {
  WebKitWebView* view = view_of(label);
  if (view == nullptr) return std::nullopt;
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
  return scaled(allocation, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
}

// The inspector needs the engine's developer extras. The views share their
// settings, so the calling view is given a copy of its own with the extras
// on: the other views keep theirs off, and the copy goes (and the inspector
// closes) when the page that asked goes.
std::optional<bool> GtkDesktopOps::toggle_inspector(std::string_view label) {
  // The result is the new state: true when the inspector was shown, false when it was closed,
  // nothing when the label has no view.
  WebKitWebView* view = view_of(label);
  if (view == nullptr) return std::nullopt;
  Watched* watched = nullptr;
  for (const auto& w : watched_)
    if (w->label == label) watched = w.get();
  if (watched == nullptr) return std::nullopt;
  // Done once per inspection. A second copy would store the first one as the shared object, and
  // end_inspection() would then restore settings with the extras still on.
  if (!watched->shared_settings) {
    WebKitSettings* shared = webkit_web_view_get_settings(view);
    watched->shared_settings = GObjectPtr<WebKitSettings>::retain(shared);
    auto own = settings_copy(shared);
    webkit_settings_set_enable_developer_extras(own.get(), TRUE);
    webkit_web_view_set_settings(view, own.get());
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has a web view of its own only once it is open, which makes this the test for
  // open or closed. Closing it here leaves the copied settings in place until the page goes, so
  // reopening needs no new copy.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
    return false;
  }
  webkit_web_inspector_show(inspector);
  return true;
}

// Evaluated in the bridge's isolated world, whose listener hands the text to
// the page API as an event; the message is a JSON text, so its JSON string
// form is a script string literal.
void GtkDesktopOps::push(std::string_view label, std::string_view message_json) {
  WebKitWebView* view = view_of(label);
  if (view == nullptr) return;
  const std::string literal =
      nlohmann::json(std::string(message_json)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  const std::string script = "window.dispatchEvent(new CustomEvent('velquor-bridge-event', { detail: " +
                             literal + " }));";
  // No callback is given, so the script's result and any error in it are dropped. The length is
  // passed explicitly.
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

std::optional<std::string> GtkDesktopOps::path(ports::KnownDirectory directory) const {
  // With the app id "demo", a cache base of /home/u/.cache gives /home/u/.cache/demo. The path is
  // only put together; nothing here creates the directory.
  const auto app = [this](const char* base) { return std::string(base) + "/" + app_id_; };
  switch (directory) {
    case ports::KnownDirectory::Home: return std::string(g_get_home_dir());
    case ports::KnownDirectory::Desktop: return special(G_USER_DIRECTORY_DESKTOP);
    case ports::KnownDirectory::Documents: return special(G_USER_DIRECTORY_DOCUMENTS);
    case ports::KnownDirectory::Downloads: return special(G_USER_DIRECTORY_DOWNLOAD);
    case ports::KnownDirectory::Pictures: return special(G_USER_DIRECTORY_PICTURES);
    case ports::KnownDirectory::Music: return special(G_USER_DIRECTORY_MUSIC);
    case ports::KnownDirectory::Videos: return special(G_USER_DIRECTORY_VIDEOS);
    case ports::KnownDirectory::Public: return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case ports::KnownDirectory::Templates: return special(G_USER_DIRECTORY_TEMPLATES);
    case ports::KnownDirectory::Cache: return std::string(g_get_user_cache_dir());
    case ports::KnownDirectory::Config: return std::string(g_get_user_config_dir());
    case ports::KnownDirectory::Data: return std::string(g_get_user_data_dir());
    case ports::KnownDirectory::AppCache: return app(g_get_user_cache_dir());
    case ports::KnownDirectory::AppConfig: return app(g_get_user_config_dir());
    case ports::KnownDirectory::AppData: return app(g_get_user_data_dir());
    // The debug log lives in the temporary directory.
    case ports::KnownDirectory::AppLog: return temporary_directory();
    case ports::KnownDirectory::Temp: return temporary_directory();
  }
  // Reached only for a value outside the enumerators, as each case above returns.
  return std::nullopt;
}

// These functions report the library loaded at run time, which can be newer than the headers used
// for the build.
std::string GtkDesktopOps::engine_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// Read once while the shell starts, before the main loop runs: a local file
// of dpkg's, a few kilobytes, no other process asked.
std::string GtkDesktopOps::package_type() {
  std::error_code error;
  // The kernel's link names the running executable itself, independent of argv[0] and the working
  // directory.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "unpackaged";
  gchar* contents = nullptr;
  gsize length = 0;
  // A file list that cannot be read is an ordinary outcome, for instance where dpkg did not
  // install the shell, so it gives "unpackaged" and no error is reported.
  if (!g_file_get_contents(std::string(kDpkgFileList).c_str(), &contents, &length, nullptr)) return "unpackaged";
  const std::string list(contents, length);
  g_free(contents);
  return std::string(package_type_of(exe.string(), list));
}

}  // namespace velquor::platform::gtk
