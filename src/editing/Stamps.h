// The stamp commands on the notes memo: date and time, date separator, line separator.
#pragma once

#include "StampText.h"
#include "StdCtrls.h"

// Inserts the stamp, made now with the formats in force, at the memo's caret in place
// of its selection, as one edit that one Undo takes back.
void InsertStamp(TMemo& memo, TStamp stamp);

// The insertion goes through the clipboard: the text is put on it, the memo pastes it,
// and the clipboard is emptied. While another program holds the clipboard the text
// goes straight into the memo and the clipboard is left alone.
void PasteThroughClipboard(TMemo& memo, const std::string& text);
