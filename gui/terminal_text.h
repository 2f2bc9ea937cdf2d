// The terminal window of the main frame: board bytes in black, the kit's own
// messages on lines of their own in their colours, and the line the user is
// typing in blue at the end, until Return hands it to whoever listens (the
// frame sends it to the board, whose echo then shows it once).
#pragma once

#include <wx/font.h>
#include <wx/textctrl.h>

class TerminalText : public wxTextCtrl {
 public:
  // Whether the line went out; a line that did not stays in the window.
  using LineHandler = bool (*)(void* data, const wxString& line);
  enum class MessageKind { Report, Error };

  TerminalText(wxWindow* parent, wxWindowID id, const wxString& text,
               const wxPoint& pos, const wxSize& size, long style);

  // Queues one board character; a newline writes the queued line out.
  void PutChar(wxUniChar ch);
  // Writes whatever is queued, such as a prompt without its newline.
  void FlushPending();
  // Appends board text at the end, wherever the user's cursor was; the line
  // being typed moves along behind it.
  void WriteOutput(const wxString& text);
  // A message of the kit: it starts a line of its own, in its kind's colour.
  void WriteMessage(const wxString& text, MessageKind kind);
  void SetLineHandler(LineHandler handler, void* data);

  static const wxColour INPUT_COLOUR, OUTPUT_COLOUR, REPORT_COLOUR, ERROR_COLOUR;

 private:
  void OnChar(wxKeyEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void EnterLine();
#ifdef __WXMSW__
  // Inserts the clipboard's text as typed text, in the input style.
  void PasteTyped();
#endif
  // The first position of the run of typed (input-coloured) text that ends at pos.
  long FindInputStart(long pos);
  // Appends text in a style, keeping the line being typed at the end.
  void Append(const wxString& text, const wxTextAttr& style);

  wxString m_pending;
  wxFont m_font;
  wxTextAttr m_inputStyle;
  wxTextAttr m_outputStyle;
  wxTextAttr m_reportStyle;
  wxTextAttr m_errorStyle;
  // The last character written (before the typed line) was not a line feed.
  bool m_lineOpen = false;
  LineHandler m_lineHandler = nullptr;
  void* m_lineHandlerData = nullptr;

  wxDECLARE_EVENT_TABLE();
};
