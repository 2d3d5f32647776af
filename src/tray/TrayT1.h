// The tray host window: the never-visible main form that owns the tray icon and the
// tray menu, and keeps itself and the application's window hidden, so that the
// program never has a taskbar button.
#pragma once

#include "Application.h"
#include "Menus.h"
#include "TrayIcon.h"

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);
  ~TForm1() override;

  TPopupMenu* PopupMenu1;
  TMenuItem *SaveNotes1, *PurgeNotes1, *EMailNotes1, *N1, *PrinterSetup1, *PrintNotes1, *N3,
      *About1, *Close1;
  TTrayIcon* TrayIcon1;

  void FormCreate(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void TrayIcon1Click(TObject* sender);
  void SaveNotes1Click(TObject* sender);
  void PurgeNotes1Click(TObject* sender);
  void EMailNotes1Click(TObject* sender);
  void PrinterSetup1Click(TObject* sender);
  void PrintNotes1Click(TObject* sender);
  void About1Click(TObject* sender);
  void Close1Click(TObject* sender);
};

extern TForm1* Form1;

// The unit's start-up step, before any form exists: hides the application's window.
void TrayT1Startup();

// The window procedure that keeps a window hidden: every request to show it becomes a
// hide. The window's previous procedure is kept in its "EDITPROP_PREVPROC" property.
LRESULT CALLBACK KeepHiddenWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
