// The screen of the X display as the benchmarks see it: captures the root window again and again for DURATION ms
// and prints a line "<wall-clock ms> <hash>" for every capture that differs from the one before (the first one
// included); with a prefix, the whole screen is saved as PNG to PREFIX-<n>.png at each such change (which slows
// the watching down). tools/bench/lists-shell.mjs builds it.
//
//   screen DURATION_MS X,Y,W,H|all [PREFIX]     (the rectangle watched, in screen pixels)

#include <gtk/gtk.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static uint64_t hash_of(GdkPixbuf* pixbuf) {
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const gsize size = (gsize)gdk_pixbuf_get_rowstride(pixbuf) * (gsize)gdk_pixbuf_get_height(pixbuf);
  uint64_t h = 1469598103934665603ULL;
  for (gsize i = 0; i < size; i++) h = (h ^ pixels[i]) * 1099511628211ULL;
  return h;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  const gint64 until = g_get_monotonic_time() + (gint64)atol(argv[1]) * 1000;
  GdkWindow* root = gdk_get_default_root_window();
  int x = 0, y = 0;
  int width = gdk_window_get_width(root);
  int height = gdk_window_get_height(root);
  if (argc > 2 && g_strcmp0(argv[2], "all") != 0 && sscanf(argv[2], "%d,%d,%d,%d", &x, &y, &width, &height) != 4) return 2;
  GdkPixbuf* last = NULL;
  uint64_t seen = 0;
  int shots = 0;
  while (g_get_monotonic_time() < until) {
    GdkPixbuf* now = gdk_pixbuf_get_from_window(root, x, y, width, height);
    if (!now) return 1;
    const uint64_t h = hash_of(now);
    if (!last || h != seen) {
      printf("%" G_GINT64_FORMAT " %016" G_GINT64_MODIFIER "x\n", g_get_real_time() / 1000, (guint64)h);
      fflush(stdout);
      if (argc > 3) {
        char* file = g_strdup_printf("%s-%d.png", argv[3], shots++);
        GdkPixbuf* whole = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
        const gboolean saved = whole && gdk_pixbuf_save(whole, file, "png", NULL, NULL);
        if (whole) g_object_unref(whole);
        g_free(file);
        if (!saved) return 1;
      }
    }
    seen = h;
    if (last) g_object_unref(last);
    last = now;
    g_usleep(10000);
  }
  return 0;
}
