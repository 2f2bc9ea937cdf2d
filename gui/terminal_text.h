// The terminal window of the main frame: board bytes and compiler messages in
// black, what the user types in blue, and Return handing the typed line to
// whoever listens (the frame sends it to the board).
#pragma once

#include <wx/font.h>
#include <wx/textctrl.h>

class TerminalText : public wxTextCtrl {
 public:
  using LineHandler = void (*)(void* data, const wxString& line);

  TerminalText(wxWindow* parent, wxWindowID id, const wxString& text,
               const wxPoint& pos, const wxSize& size, long style);

  // Queues one character; a newline writes the queued line out.
  void PutChar(wxUniChar ch);
  // Writes whatever is queued, such as a prompt without its newline.
  void FlushPending();
  // Appends text in the output style at the end, wherever the user's cursor was.
  void WriteOutput(const wxString& text);
  void SetLineHandler(LineHandler handler, void* data);

 private:
  void OnChar(wxKeyEvent& event);
  void EnterLine();
  // The first position of the run of typed (input-coloured) text that ends at pos.
  long FindInputStart(long pos);

  wxString m_pending;
  wxFont m_font;
  wxTextAttr m_inputStyle;
  wxTextAttr m_outputStyle;
  LineHandler m_lineHandler = nullptr;
  void* m_lineHandlerData = nullptr;

  wxDECLARE_EVENT_TABLE();
};
