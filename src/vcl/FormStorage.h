// The window placement store: keeps a form's size, position and show state in the
// registry, restored at each showing and saved at each close and, while the form is
// open, at its destruction.
#pragma once

#include <windows.h>

#include <string>

#include "Forms.h"

class TFormStorage : public TComponent {
 public:
  // The form is the component's owner.
  explicit TFormStorage(TForm* form);

  // A key path under HKEY_CURRENT_USER and the section (subkey) below it.
  void SetIniFileName(const std::string& name) { iniFileName_ = name; }
  void SetIniSection(const std::string& section) { iniSection_ = section; }

  // Chains the store into the form's show, close-query and destroy events, keeping
  // the form's own handlers: call it once the form's own handlers are set.
  void Attach();

  void RestoreFormPlacement();
  void SaveFormPlacement();

 private:
  TForm& form_;
  std::string iniFileName_;
  std::string iniSection_;
  bool restored_ = false;
  bool saved_ = false;
  bool destroying_ = false;
};

// "(1024x768)": the screen size that placement value names carry.
std::string ScreenSuffix();
