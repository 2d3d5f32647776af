// The about box: the product's name and version, a legal notice, and links to the
// maker's web site and the product's support address.
#pragma once

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TForm3 : public TForm {
 public:
  explicit TForm3(TComponent* owner);

  TImage* Image1;
  TLabel *Label7, *Label8, *Label1, *Label3, *Label4, *Label2;
  TLabel *Label5, *Label6;  // the links
  TButton* Button1;

  void Label5Click(TObject* sender);
  void Label6Click(TObject* sender);

 private:
  TLabel* AddLabel(const char* name, int top, const char* caption);
};

// The about box while it is open.
extern TForm3* Form3;

// Opens a new about box modally and frees it when it closes.
void ShowAboutBox();
