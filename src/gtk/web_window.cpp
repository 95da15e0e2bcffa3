#include "gtk/web_window.hpp"

#include "gtk/drop_handler.hpp"
#include "gtk/escape_key.hpp"
#include "gtk/menu.hpp"
#include "gtk/web_context.hpp"
#include "gtk/window_icon.hpp"

namespace vd::shell::gtk {

namespace {

// Full screen as the command line asks. Without a window manager nobody grants that, and a new window
// maps at its default size in a corner of the screen: it is given its monitor's size as well.
void fill_monitor(GtkWindow* window) {
  GListModel* monitors = gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(window)));
  if (auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0))) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    gtk_window_set_default_size(window, area.width, area.height);
    g_object_unref(monitor);
  }
  gtk_window_fullscreen(window);
}

}  // namespace

Result<std::unique_ptr<WebWindow>> WebWindow::create(WindowHost& backend, const config::WindowConfig& definition) {
  std::unique_ptr<WebWindow> self(new WebWindow(backend));
  Host& host = backend.host();
  self->label_ = definition.label;

  auto page =
      PageView::create(host, backend.web_contexts(), definition.label, definition, backend.rendering().accelerated);
  if (!page) return Result<std::unique_ptr<WebWindow>>::failure(page.error());
  self->page_ = std::move(*page);

  self->window_ = gtk_application_window_new(backend.application());
  self->signals_.connect(self->window_, "destroy", G_CALLBACK(on_destroy), self.get());
  GtkWindow* window = GTK_WINDOW(self->window_);
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  apply_window_icon(window, host.config().default_window_icon);
  install_window_actions(GTK_APPLICATION_WINDOW(window));
  // The content views are laid over the page's view; the page's view is not drawn while one covers it.
  self->stack_ = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(self->stack_), self->page_->widget());
  gtk_widget_set_vexpand(self->stack_, TRUE);
  // The menu bar sits above the views, so that the page gets the whole defined size.
  GtkWidget* menubar = gtk_popover_menu_bar_new_from_model(gtk_application_get_menubar(backend.application()));
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(column), menubar);
  gtk_box_append(GTK_BOX(column), self->stack_);
  // The black cover of a screen that is off lies over all of it, the menu bar too.
  GtkWidget* root = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(root), column);
  gtk_window_set_child(window, root);
  int menubar_height = 0;
  gtk_widget_measure(menubar, GTK_ORIENTATION_VERTICAL, static_cast<int>(definition.width), nullptr, &menubar_height,
                     nullptr, nullptr);
  gtk_window_set_default_size(window, static_cast<int>(definition.width),
                              static_cast<int>(definition.height) + menubar_height);
  // Full screen shows only the page; the menu's shortcuts are the application's and stay.
  g_signal_connect_object(window, "notify::fullscreened", G_CALLBACK(on_fullscreened), menubar, G_CONNECT_DEFAULT);
  // The window as the operator left it; without a kept state, as defined.
  self->state_ = std::make_unique<WindowStateKeeper>(window, window_state_file(host.config().identity.identifier),
                                                     definition.label);
  if (!self->state_->restore()) {
    if (definition.fullscreen) gtk_window_fullscreen(window);
    if (definition.maximized) gtk_window_maximize(window);
  }
  if (backend.start_options().fullscreen) fill_monitor(window);

  self->inhibit_ = std::make_unique<ScreenInhibit>(backend.application(), window);
  WebWindow* raw = self.get();
  self->pointer_ = std::make_unique<PointerHide>(self->window_, [raw] {
    if (raw->display_) raw->display_->pointer_moved();
  });
  self->pointer_->add_view(self->page_->widget());

  // What wakes a black screen is the operator's wish to see it, whichever window they touch.
  self->cover_ =
      std::make_unique<BlackCover>(self->window_, GTK_OVERLAY(root), [&host] { host.remote_action("screen-on", {}); });

  self->display_ = &host.open_display(definition.label, *self);
  self->page_->set_display(self->display_);
  capture_escape(self->window_, [raw] {
    if (raw->cover_->shown())
      raw->cover_->wake();
    else if (raw->display_)
      raw->display_->escape_pressed();
  });
  self->display_->start();
  if (definition.visible) gtk_window_present(window);
  if (definition.focus) gtk_widget_grab_focus(self->page_->widget());
  return self;
}

WebWindow::~WebWindow() {
  contents_.clear();
  close_display();
  inhibit_.reset();
  pointer_.reset();
  signals_.clear();
}

void WebWindow::close_display() {
  if (!display_) return;
  display_ = nullptr;
  page_->set_display(nullptr);
  backend_.host().close_display(label_);
}

ContentView* WebWindow::content(ViewId view) {
  auto it = contents_.find(view);
  return it == contents_.end() ? nullptr : it->second.get();
}

ViewId WebWindow::create_content_view() {
  const ViewId id = next_content_++;
  auto view = std::make_unique<ContentView>(id, backend_.web_contexts(), backend_.rendering().accelerated, *display_);
  GtkWidget* widget = view->widget();
  // Laid over the page but not yet seen: it loads and draws, and takes no input, until it covers.
  gtk_widget_set_opacity(widget, 0);
  gtk_widget_set_can_target(widget, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(stack_), widget);
  Host& host = backend_.host();
  take_drops(widget, [&host](const std::string& event, Json payload) { host.emit_event(event, std::move(payload)); });
  if (pointer_) pointer_->add_view(widget);
  view->zoom(zoom_);
  contents_.emplace(id, std::move(view));
  return id;
}

void WebWindow::destroy_content_view(ViewId view) {
  auto it = contents_.find(view);
  if (it == contents_.end()) return;
  GtkWidget* widget = it->second->widget();
  if (pointer_) pointer_->remove_view(widget);
  gtk_overlay_remove_overlay(GTK_OVERLAY(stack_), widget);
  contents_.erase(it);
}

void WebWindow::warm(ViewId view) {
  if (ContentView* warmed = content(view)) warmed->warm();
}

void WebWindow::cover(ViewId view) {
  ContentView* covering = content(view);
  for (auto& [id, other] : contents_) {
    const bool seen = other.get() == covering;
    gtk_widget_set_opacity(other->widget(), seen ? 1 : 0);
    gtk_widget_set_can_target(other->widget(), seen);
  }
  // Not mapped, so not drawn: WebKit counts the page as hidden, and paints nothing of it.
  gtk_widget_set_child_visible(page_->widget(), covering == nullptr);
  gtk_widget_grab_focus(covering ? covering->widget() : page_->widget());
}

void WebWindow::load(ViewId view, const std::string& uri, LoadWay way) {
  if (auto* c = content(view)) c->load(uri, way);
}

void WebWindow::stop_loading(ViewId view) {
  if (auto* c = content(view)) c->stop_loading();
}

void WebWindow::ping(ViewId view, std::function<void()> answered) {
  if (view == kPageView)
    page_->ping(std::move(answered));
  else if (auto* c = content(view))
    c->ping(std::move(answered));
}

void WebWindow::measure(ViewId view, std::function<void(std::uint64_t kib)> measured) {
  if (auto* c = content(view))
    c->measure(std::move(measured));
  else
    measured(0);
}

void WebWindow::structure(ViewId view, std::function<void(Structure)> told) {
  if (auto* c = content(view))
    c->structure(std::move(told));
  else
    told({});
}

void WebWindow::zoom(double level) {
  zoom_ = level;
  for (auto& [id, view] : contents_) view->zoom(level);
}

void WebWindow::end_web_process(ViewId view) {
  if (view == kPageView)
    page_->end_web_process();
  else if (auto* c = content(view))
    c->end_web_process();
}

void WebWindow::hide_pointer(bool hidden) {
  if (pointer_) pointer_->hide(hidden);
}

void WebWindow::hold_screen(bool held) {
  if (inhibit_) inhibit_->hold(held);
}

void WebWindow::on_fullscreened(GObject* window, GParamSpec*, gpointer menubar) {
  gtk_widget_set_visible(GTK_WIDGET(menubar), !gtk_window_is_fullscreen(GTK_WINDOW(window)));
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The content views hear WebKit until they are released, and report to the display: they go first.
  self->contents_.clear();
  // Released while the window still exists: the inhibit names it.
  self->close_display();
  self->inhibit_.reset();
  self->window_ = nullptr;
  self->backend_.window_closed(self);
}

}  // namespace vd::shell::gtk
