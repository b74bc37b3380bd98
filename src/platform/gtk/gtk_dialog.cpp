// The native message box: custom buttons, answered asynchronously.

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {
namespace {

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<MessageBoxAnswer*>(data);
  // Buttons answer with their index; Escape and the close button with a negative id.
  std::optional<size_t> choice;
  if (response >= 0) choice = static_cast<size_t>(response);
  MessageBoxAnswer run = std::move(*answer);
  gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `answer` too
  if (run) run(choice);
}

}  // namespace

void GtkPlatform::show_message_box(const MessageBoxOptions& options, MessageBoxAnswer answer) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             options.information_icon ? GTK_MESSAGE_INFO : GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  if (options.information_icon) {
    // GTK 3.24 draws no icon for an information box unless it is given one.
    GtkWidget* image = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_DIALOG);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(image);
  }
  for (size_t i = 0; i < options.buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.buttons[i].c_str(), static_cast<gint>(i));
  }
  auto* held = new MessageBoxAnswer(std::move(answer));
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), held,
                        [](gpointer data, GClosure*) { delete static_cast<MessageBoxAnswer*>(data); },
                        GConnectFlags{});
  // Presented before it waits for an answer, or keys are lost without a window manager.
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace zunri::platform::gtk
