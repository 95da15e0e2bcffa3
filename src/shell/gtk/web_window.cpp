#include "shell/gtk/web_window.hpp"

#include "content/asset_set.hpp"
#include "shell/gtk/escape_key.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/window_icon.hpp"

namespace vd::shell::gtk {

Result<std::unique_ptr<WebWindow>> WebWindow::create(GtkBackend& backend, const config::WindowConfig& definition) {
  std::unique_ptr<WebWindow> self(new WebWindow(backend));
  Host& host = backend.host();

  auto view = WebView::create(host, backend.web_context(), definition.label, definition, backend.rendering().accelerated);
  if (!view) return Result<std::unique_ptr<WebWindow>>::failure(view.error());
  self->view_ = std::move(*view);

  self->window_ = gtk_application_window_new(backend.application());
  g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), self.get());
  GtkWindow* window = GTK_WINDOW(self->window_);
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  apply_window_icon(window, host.config().default_window_icon);
  install_window_actions(GTK_APPLICATION_WINDOW(window), self->view_->widget());
  // The menu bar sits above the web view, so that the page gets the whole defined size.
  GtkWidget* menubar = gtk_popover_menu_bar_new_from_model(gtk_application_get_menubar(backend.application()));
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_vexpand(self->view_->widget(), TRUE);
  gtk_box_append(GTK_BOX(column), menubar);
  gtk_box_append(GTK_BOX(column), self->view_->widget());
  gtk_window_set_child(window, column);
  int menubar_height = 0;
  gtk_widget_measure(menubar, GTK_ORIENTATION_VERTICAL, static_cast<int>(definition.width), nullptr, &menubar_height,
                     nullptr, nullptr);
  gtk_window_set_default_size(window, static_cast<int>(definition.width),
                              static_cast<int>(definition.height) + menubar_height);
  // Full screen shows only the page; the menu's shortcuts are the application's and stay.
  g_signal_connect_object(window, "notify::fullscreened", G_CALLBACK(on_fullscreened), menubar, G_CONNECT_DEFAULT);
  capture_escape(self->window_, [view = self->view_.get()] { view->escape(); });
  // The window as the operator left it; without a kept state, as defined.
  self->state_ = std::make_unique<WindowStateKeeper>(
      window, window_state_file(host.config().identity.identifier), definition.label);
  if (!self->state_->restore()) {
    if (definition.fullscreen) gtk_window_fullscreen(window);
    if (definition.maximized) gtk_window_maximize(window);
  }

  self->inhibit_ = std::make_unique<ScreenInhibit>(backend.application(), window);
  self->pointer_ = std::make_unique<PointerHide>(self->window_, self->view_->widget());

  self->view_->load_page(StartMode::Normal);
  if (definition.visible) gtk_window_present(window);
  if (definition.focus) gtk_widget_grab_focus(self->view_->widget());
  return self;
}

void WebWindow::display_state(bool on) {
  view_->display_state(on);
  if (inhibit_) inhibit_->hold(on);
  if (pointer_) pointer_->display_state(on);
}

WebWindow::~WebWindow() {
  inhibit_.reset();
  // The window stays GTK's to destroy; it holds the web view as its child.
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void WebWindow::on_fullscreened(GObject* window, GParamSpec*, gpointer menubar) {
  gtk_widget_set_visible(GTK_WIDGET(menubar), !gtk_window_is_fullscreen(GTK_WINDOW(window)));
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Released while the window still exists: the inhibit names it.
  self->inhibit_.reset();
  self->window_ = nullptr;
  self->backend_.window_closed(self);
}

}  // namespace vd::shell::gtk
