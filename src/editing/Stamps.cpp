/*
 * Turns the current time into stamp text for the memo.
 */
#include "Stamps.h"

#include "LocaleFormats.h"

void InsertStamp(TMemo& memo, TStamp stamp) {
  memo.SetSelText(StampText(stamp, Now(), FormatSettings));
}
