// The stamp commands on the notes memo: date and time, date separator, line separator.
#pragma once

#include "StampText.h"
#include "StdCtrls.h"

// Inserts the stamp, made now with the formats in force, at the memo's caret in place
// of its selection, as one edit that one Undo takes back. The clipboard is never
// opened: whatever the user copied, here or in another program, stays there.
void InsertStamp(TMemo& memo, TStamp stamp);
