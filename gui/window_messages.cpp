#include "window_messages.h"

#include <cstddef>

#include "message/message.h"
#include "main_app.h"
#include "main_frame.h"
#include "utf8_stream.h"

namespace {

Utf8Stream window_stream;

void window_sink(const char* text, size_t length) {
  MainFrame* frame = wxGetApp().Frame();
  if (!frame) return;
  for (wxUniChar ch : window_stream.Feed(text, length)) frame->PutChar(ch);
}

}  // namespace

void install_window_message_sink() { message_set_sink(window_sink); }
