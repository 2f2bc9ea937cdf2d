#include "terminal_text.h"

wxBEGIN_EVENT_TABLE(TerminalText, wxTextCtrl)
  EVT_CHAR(TerminalText::OnChar)
wxEND_EVENT_TABLE()

TerminalText::TerminalText(wxWindow* parent, wxWindowID id, const wxString& text,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, text, pos, size,
                 style | wxTE_MULTILINE | wxTE_RICH | wxHSCROLL | wxVSCROLL,
                 wxDefaultValidator, "text"),
      m_font(9, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
             wxEmptyString, wxFONTENCODING_DEFAULT),
      m_inputStyle(wxColour(0, 0, 255), wxNullColour, m_font),
      m_outputStyle(wxColour(0, 0, 0), wxNullColour, m_font) {
  SetDefaultStyle(m_inputStyle);
}

void TerminalText::PutChar(wxUniChar ch) {
  m_pending += ch;
  if (ch == '\n') FlushPending();
}

void TerminalText::FlushPending() {
  if (m_pending.empty()) return;
  WriteOutput(m_pending);
  m_pending.clear();
}

void TerminalText::WriteOutput(const wxString& text) {
  SetDefaultStyle(m_outputStyle);
  AppendText(text);
  SetDefaultStyle(m_inputStyle);
  long end = GetLastPosition();
  SetSelection(end, end);
}

void TerminalText::SetLineHandler(LineHandler handler, void* data) {
  m_lineHandler = handler;
  m_lineHandlerData = data;
}

void TerminalText::OnChar(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_RETURN && !event.ControlDown()) {
    EnterLine();
    return;
  }
  event.Skip();
}

void TerminalText::EnterLine() {
  if (!m_lineHandler) return;
  long from, to;
  GetSelection(&from, &to);
  if (from == to) {
    long column, line;
    long insertion = GetInsertionPoint();
    PositionToXY(insertion, &column, &line);
    from = FindInputStart(insertion);
    to = XYToPosition(0, line) + GetLineLength(line);
  }
  if (to < from) return;
  SetSelection(from, to);
  wxString line = GetStringSelection();
  SetInsertionPoint(to);
  // The line break after an entered line is the program's, not the user's:
  // written in the output style, it also ends the next FindInputStart there.
  SetDefaultStyle(m_outputStyle);
  WriteText("\n");
  SetDefaultStyle(m_inputStyle);
  m_lineHandler(m_lineHandlerData, line + "\n");
}

long TerminalText::FindInputStart(long pos) {
  const wxColour input = m_inputStyle.GetTextColour();
  wxTextAttr attr;
  while (pos > 0 && GetStyle(pos - 1, attr) && attr.HasTextColour() &&
         attr.GetTextColour() == input)
    --pos;
  return pos;
}
