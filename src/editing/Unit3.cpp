/*
 * Builds the about box in code, shows it modally and frees it afterwards. The constructor creates
 * the picture, labels and button with the form as their owner; AddLabel makes each label and has
 * Centre place it. Clicks on the two link labels go through OpenLink to the shell. ShowAboutBox
 * sets Form3 before the modal loop and clears it before the box is freed.
 */
#include "Unit3.h"

#include "Application.h"
#include "Links.h"

TForm3* Form3 = nullptr;

namespace {

// Every line of the box is centred on this column.
constexpr int kCentre = 161;
constexpr TColor kWindowText = clSystemColor | COLOR_WINDOWTEXT;

// Sized to its caption in its font, and centred.
void Centre(TLabel& label) {
  // The width must be settled first, as the left edge is derived from it: a label 101 wide starts
  // at 161 - 50 = 111. The top is kept.
  label.AdjustBounds();
  label.SetBounds(kCentre - label.Width() / 2, label.Top(), label.Width(), label.Height());
}

}  // namespace

TForm3::TForm3(TComponent* owner) : TForm(owner) {
  SetName("Form3");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetCaption("About Scrivlo v4.0");
  SetClientSize(322, 207);
  SetPosition(TPosition::poScreenCenter);
  Font().SetName("MS Sans Serif");
  Font().SetSize(8);
  Font().SetColor(kWindowText);

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetBounds(8, 8, 32, 32);
  Image1->SetTabOrder(1);  // after the button, which takes the focus
  TIcon icon;
  icon.LoadFromResourceName("MAINICON");
  Image1->SetPicture(icon);

  Label7 = AddLabel("Label7", 12, "Scrivlo v4.0");
  Label8 = AddLabel("Label8", 28, "Copyright \xC2\xA9 1998-1999 Tavrin Corp.");
  Label1 = AddLabel("Label1", 44, "All rights reserved.");
  Label3 = AddLabel("Label3", 72, "Scrivlo is protected by copyright law");
  Label4 = AddLabel("Label4", 88, "and by international agreements.");
  Label2 = AddLabel("Label2", 116, "You can reach Tavrin Corp. here:");

  Label5 = AddLabel("Label5", 132, links::kWebAddress);
  Label6 = AddLabel("Label6", 148, links::kSupportAddress);
  // AddLabel has already centred these in the form's font; changing the font can change the width,
  // so each is centred again.
  for (TLabel* link : {Label5, Label6}) {
    link->Font().SetName("MS Sans Serif");
    link->Font().SetSize(8);
    link->Font().SetColor(clNavy);
    link->Font().SetStyle(0);
    link->SetCursor(TCursor::crHandPoint);
    link->SetShowHint(true);
    Centre(*link);
  }
  Label5->SetHint("Tavrin Web Site");
  Label6->SetHint("Scrivlo Support");
  Label5->OnClick = [this](TObject* s) { Label5Click(s); };
  Label6->OnClick = [this](TObject* s) { Label6Click(s); };

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetBounds(123, 176, 75, 25);
  Button1->SetCaption("&OK");
  Button1->SetModalResult(mrOk);
  Button1->SetTabOrder(0);
}

// A label in the form's font, sized to its caption and centred; after the button in
// tab order.
TLabel* TForm3::AddLabel(const char* name, int top, const char* caption) {
  auto* label = new TLabel(this);
  label->SetName(name);
  label->SetParent(this);
  label->SetTabOrder(ComponentCount());
  label->Font().Assign(Font());
  // Only the top matters here; Centre supplies the width, height and left edge once the caption is
  // set.
  label->SetBounds(0, top, 0, 0);
  label->SetCaption(caption);
  Centre(*label);
  return label;
}

void TForm3::Label5Click(TObject*) { OpenLink(links::kMainPage); }
void TForm3::Label6Click(TObject*) { OpenLink(links::kSupportMail); }

void ShowAboutBox() {
  auto* box = new TForm3(Application);
  Form3 = box;
  // The destructor also runs when ShowModal throws. Form3 is cleared only if it still points to
  // this box, so a newer box keeps its pointer.
  struct Release {
    TForm3* box;
    ~Release() {
      if (Form3 == box) Form3 = nullptr;
      TComponent::Free(box);
    }
  } release{box};
  box->ShowModal();
}
