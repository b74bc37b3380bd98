#pragma once
// Images as a StatusNotifierItem host reads them: `a(iiay)`, each entry width, height and the
// pixels row by row as ARGB32 in network byte order (A, R, G, B bytes), not premultiplied.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

namespace zunri::platform::gtk {

// Pixmap sizes offered to hosts: panels pick the nearest one for their height.
inline constexpr int kSniPixmapSizes[] = {16, 22, 24, 32, 48, 64, 128};

// One `(iiay)` entry for an 8-bit RGB or RGBA pixbuf (RGB counts as opaque).
GVariant* sni_pixmap(GdkPixbuf* pixbuf);

// The application's icon in every size of kSniPixmapSizes; an empty array when the build
// has no icon or `with_icon` is false. A floating reference.
GVariant* sni_icon_pixmaps(bool with_icon);

}  // namespace zunri::platform::gtk
