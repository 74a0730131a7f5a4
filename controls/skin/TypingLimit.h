#pragma once
// The typing limit of a multi-line edit, as a line edit's maximum length
// stops the typing of a single line: the edit keeps at most maxBytes as the
// wire counts them (CP949 bytes, each line break as the CR LF it is stored
// and sent as); what goes past it, typed or pasted, is cut off at a
// character boundary. Window thread only.

class QLineEdit;
class QPlainTextEdit;

namespace velodar {

void LimitTypedWireBytes(QPlainTextEdit* edit, int maxBytes);

// Keeps a line edit's text within maxBytes CP949 bytes while typing: what
// goes past it, typed or pasted, is cut off at a character boundary.
void LimitEditBytes(QLineEdit* edit, int maxBytes);

} // namespace velodar
