#include "toolkit_log.h"

#include <glib.h>

#include <cstring>

namespace {

// The texts of the complaints about an allocation below the least size.
const char* const LAYOUT_COMPLAINTS[] = {
    "Negative content width",
    "Negative content height",
    "gtk_box_gadget_distribute: assertion 'size >= 0' failed",
    "gtk_distribute_natural_allocation: assertion 'extra_space >= 0' failed",
};

bool is_layout_complaint(const GLogField* fields, gsize count) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < count; i++) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
  }
  if (!domain || !message || std::strcmp(domain, "Gtk") != 0) return false;
  for (const char* complaint : LAYOUT_COMPLAINTS)
    if (std::strstr(message, complaint)) return true;
  return false;
}

// GTK logs structured messages; the unstructured ones reach this writer too,
// through GLib's default handler.
GLogWriterOutput write_unless_layout_complaint(GLogLevelFlags level, const GLogField* fields, gsize count,
                                               gpointer data) {
  if (is_layout_complaint(fields, count)) return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void pass_over_first_show_layout_complaints() {
  g_log_set_writer_func(write_unless_layout_complaint, nullptr, nullptr);
}
