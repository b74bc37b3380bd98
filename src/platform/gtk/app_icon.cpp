// The application's default icon, compiled in from icons/ when the tree has it.

#include "platform/gtk/gtk_backend.h"

#ifdef ZUNRI_HAS_APP_ICON
#include "app_icons.h"
#endif

namespace zunri::platform::gtk {
namespace {

#ifdef ZUNRI_HAS_APP_ICON
GdkPixbuf* decode(const auto& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}
#endif

}  // namespace

GdkPixbuf* default_icon() {
#ifdef ZUNRI_HAS_APP_ICON
  return decode(icons::icon_32);
#else
  return nullptr;
#endif
}

GdkPixbuf* default_icon_at_size(int size) {
#ifdef ZUNRI_HAS_APP_ICON
  if (size <= 0) return nullptr;
  // Scale down from the smallest drawing that is at least as large: small sizes keep the
  // 32-pixel drawing's detail.
  GdkPixbuf* source = size <= 32 ? decode(icons::icon_32) : decode(icons::icon_128);
  if (!source) return nullptr;
  if (gdk_pixbuf_get_width(source) == size && gdk_pixbuf_get_height(source) == size) return source;
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
  g_object_unref(source);
  return scaled;
#else
  (void)size;
  return nullptr;
#endif
}

}  // namespace zunri::platform::gtk
