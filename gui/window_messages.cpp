/*
 * Decodes message bytes and holds them until a newline completes a line for the frame.
 */
#include "window_messages.h"

#include "main_app.h"
#include "main_frame.h"
#include "message/message.h"

WindowMessages::~WindowMessages() { message_set_sink(nullptr); }

void WindowMessages::Install() {
  message_set_sink([this](const char* text, size_t length) {
    Write(text, length, TerminalText::MessageKind::Report);
  });
}

void WindowMessages::Write(const char* text, size_t length, TerminalText::MessageKind kind) {
  for (wxUniChar ch : stream_.Feed(text, length)) {
    line_so_far_ += ch;
    if (ch != '\n') continue;
    // A line takes the kind of its last write; without a frame it is dropped.
    if (MainFrame* frame = wxGetApp().Frame()) frame->WriteMessage(line_so_far_, kind);
    line_so_far_.clear();
  }
}
