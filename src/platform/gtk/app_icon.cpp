// The application's default icon, compiled in from icons/ when the tree has it.

#include "platform/gtk/gtk_backend.h"

#ifdef ZUNRI_HAS_APP_ICON
#include "app_icons.h"
#endif

namespace zunri::platform::gtk {

GdkPixbuf* default_icon() {
#ifdef ZUNRI_HAS_APP_ICON
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const auto& png = icons::icon_32;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
#else
  return nullptr;
#endif
}

}  // namespace zunri::platform::gtk
