#include "Stamps.h"

#include "Clipbrd.h"
#include "LocaleFormats.h"

void InsertStamp(TMemo& memo, TStamp stamp) {
  PasteThroughClipboard(memo, StampText(stamp, Now(), FormatSettings));
}

void PasteThroughClipboard(TMemo& memo, const std::string& text) {
  try {
    Clipboard().SetAsText(text);
  } catch (const EClipboardException&) {
    memo.SetSelText(text);
    return;
  }
  memo.PasteFromClipboard();
  try {
    Clipboard().Clear();
  } catch (const EClipboardException&) {
    // Taken by another program in the meantime: the stamp is in, the rest is theirs.
  }
}
