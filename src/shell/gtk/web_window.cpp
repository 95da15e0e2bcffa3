#include "shell/gtk/web_window.hpp"

#include "content/asset_set.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/window_icon.hpp"

namespace vd::shell::gtk {

Result<std::unique_ptr<WebWindow>> WebWindow::create(GtkBackend& backend, const config::WindowConfig& definition) {
  std::unique_ptr<WebWindow> self(new WebWindow(backend));
  Host& host = backend.host();

  auto view = WebView::create(host, backend.web_context(), definition.label, definition);
  if (!view) return Result<std::unique_ptr<WebWindow>>::failure(view.error());
  self->view_ = std::move(*view);

  self->window_ = gtk_application_window_new(backend.application());
  g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), self.get());
  GtkWindow* window = GTK_WINDOW(self->window_);
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(definition.width), static_cast<int>(definition.height));
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  apply_window_icon(window, host.config().default_window_icon);
  install_window_actions(GTK_APPLICATION_WINDOW(window), self->view_->widget());
  gtk_window_set_child(window, self->view_->widget());
  if (definition.fullscreen) gtk_window_fullscreen(window);
  if (definition.maximized) gtk_window_maximize(window);

  self->view_->load(std::string(content::kPageOrigin));
  if (definition.visible) gtk_window_present(window);
  if (definition.focus) gtk_widget_grab_focus(self->view_->widget());
  return self;
}

WebWindow::~WebWindow() {
  // The window stays GTK's to destroy; it holds the web view as its child.
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->window_ = nullptr;
  self->backend_.window_closed(self);
}

}  // namespace vd::shell::gtk
