#include "terminal_text.h"

#include <wx/clipbrd.h>

wxBEGIN_EVENT_TABLE(TerminalText, wxTextCtrl)
  EVT_CHAR(TerminalText::OnChar)
  EVT_KEY_DOWN(TerminalText::OnKeyDown)
wxEND_EVENT_TABLE()

const wxColour TerminalText::INPUT_COLOUR(0, 0, 255);
const wxColour TerminalText::OUTPUT_COLOUR(0, 0, 0);
const wxColour TerminalText::REPORT_COLOUR(0, 112, 0);
const wxColour TerminalText::ERROR_COLOUR(204, 0, 0);

TerminalText::TerminalText(wxWindow* parent, wxWindowID id, const wxString& text,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, text, pos, size,
                 style | wxTE_MULTILINE | wxTE_RICH | wxHSCROLL | wxVSCROLL,
                 wxDefaultValidator, "text"),
      m_font(9, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
             wxEmptyString, wxFONTENCODING_DEFAULT),
      m_inputStyle(INPUT_COLOUR, wxNullColour, m_font),
      m_outputStyle(OUTPUT_COLOUR, wxNullColour, m_font),
      m_reportStyle(REPORT_COLOUR, wxNullColour, m_font),
      m_errorStyle(ERROR_COLOUR, wxNullColour, m_font) {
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

void TerminalText::WriteOutput(const wxString& text) { Append(text, m_outputStyle); }

void TerminalText::WriteMessage(const wxString& text, MessageKind kind) {
  FlushPending();
  if (m_lineOpen) Append("\n", m_outputStyle);
  Append(text, kind == MessageKind::Error ? m_errorStyle : m_reportStyle);
}

void TerminalText::Append(const wxString& text, const wxTextAttr& style) {
  if (text.empty()) return;
  long end = GetLastPosition();
  long typed_from = FindInputStart(end);
  wxString typed = GetRange(typed_from, end);
  if (!typed.empty()) Remove(typed_from, end);
  SetDefaultStyle(style);
  AppendText(text);
  m_lineOpen = text.Last() != '\n';
  SetDefaultStyle(m_inputStyle);
  if (!typed.empty()) AppendText(typed);
  end = GetLastPosition();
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
#ifdef __WXMSW__
  // The Windows rich edit control gives a typed letter the format of the
  // text before it, the board's, whatever the default style says; written
  // through the control's own call, the letter takes the input style.
  const wxChar typed = event.GetUnicodeKey();
  if (typed != WXK_NONE && typed >= WXK_SPACE && typed != WXK_DELETE && !event.ControlDown() &&
      !event.AltDown()) {
    SetDefaultStyle(m_inputStyle);
    WriteText(wxString(typed));
    return;
  }
#endif
  event.Skip();
}

// Keys edit the line being typed only: typing anywhere else goes on at its
// end, and deleting stops where it starts, so the board's text stays as it
// came. Taken at key-down, before the input method hands the control its text.
void TerminalText::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool deletes = key == WXK_BACK || key == WXK_DELETE;
  const bool pastes = event.ControlDown() && key == 'V';
  const bool types = !event.ControlDown() && !event.AltDown() && event.GetUnicodeKey() != WXK_NONE &&
                     event.GetUnicodeKey() >= WXK_SPACE && !deletes;
  const long end = GetLastPosition();
  const long typed_from = FindInputStart(end);
  long from, to;
  GetSelection(&from, &to);
  if ((types || pastes || deletes) && from < typed_from) {
    SetSelection(end, end);
    if (deletes) return;
  }
#ifdef __WXMSW__
  // Pasted text would take the board's format too (see OnChar).
  if (pastes) {
    PasteTyped();
    return;
  }
#endif
  if (key == WXK_BACK && from == to && GetInsertionPoint() <= typed_from) return;
  event.Skip();
}

#ifdef __WXMSW__
void TerminalText::PasteTyped() {
  wxString text;
  if (wxTheClipboard->Open()) {
    wxTextDataObject data;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) text = data.GetText();
    wxTheClipboard->Close();
  }
  if (text.empty()) return;
  SetDefaultStyle(m_inputStyle);
  WriteText(text);
}
#endif

void TerminalText::EnterLine() {
  if (!m_lineHandler) return;
  const long end = GetLastPosition();
  const long typed_from = FindInputStart(end);
  wxString line = GetRange(typed_from, end);
  // The Windows control may have taken the Return as a line break of the
  // typed text before the key reaches this handler.
  while (!line.empty() && (line.Last() == '\n' || line.Last() == '\r')) line.RemoveLast();
  // The board echoes what it takes: once sent, the typed copy goes, so the
  // line shows once, in the board's colour.
  if (m_lineHandler(m_lineHandlerData, line + "\n")) Remove(typed_from, end);
  const long last = GetLastPosition();
  SetSelection(last, last);
}

long TerminalText::FindInputStart(long pos) {
  wxTextAttr attr;
  while (pos > 0 && GetStyle(pos - 1, attr) && attr.HasTextColour() &&
         attr.GetTextColour() == INPUT_COLOUR)
    --pos;
  return pos;
}
