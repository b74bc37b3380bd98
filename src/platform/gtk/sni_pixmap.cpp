/*
 * Converts GdkPixbuf images into the `(iiay)` pixmaps a StatusNotifierItem host reads.
 * `sni_icon_pixmaps` asks for the default icon at each offered size, skips sizes that are missing
 * or not 8-bit RGB, and passes the rest through `sni_pixmap`, which reorders each pixel to A, R,
 * G, B bytes.
 */
#include "platform/gtk/sni_pixmap.h"

#include <vector>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {

GVariant* sni_pixmap(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // Four bytes per pixel with no padding: a 16x16 icon takes 1024 bytes.
  std::vector<guchar> argb(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  size_t out = 0;
  for (int y = 0; y < height; ++y) {
    // Rows are located by the rowstride, which may be wider than width times channels, so padding
    // at the end of a row is skipped.
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + static_cast<ptrdiff_t>(x) * channels;
      // An RGBA pixel (10, 20, 30, 40) becomes bytes 40, 10, 20, 30; an RGB pixel (10, 20, 30)
      // becomes 255, 10, 20, 30.
      argb[out++] = alpha ? p[3] : 0xff;
      argb[out++] = p[0];
      argb[out++] = p[1];
      argb[out++] = p[2];
    }
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  // `@ay` consumes the floating byte array, so the result is one floating `(iiay)` value.
  return g_variant_new("(ii@ay)", width, height, bytes);
}

GVariant* sni_icon_pixmaps(bool with_icon) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (with_icon) {
    for (int size : kSniPixmapSizes) {
      GdkPixbuf* pixbuf = default_icon_at_size(size);
      // A size with no icon is left out rather than failing the whole array.
      if (!pixbuf) continue;
      if (gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
          gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
        g_variant_builder_add_value(&builder, sni_pixmap(pixbuf));
      }
      // The reference is dropped whether or not the pixbuf passed the format check.
      g_object_unref(pixbuf);
    }
  }
  // With nothing added, this still yields an empty a(iiay), because the builder was given the
  // type.
  return g_variant_builder_end(&builder);
}

}  // namespace zunri::platform::gtk
