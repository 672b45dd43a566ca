#pragma once
// The project setup (the sheet "Setup Project" with the pages "General", "Encryption",
// "Compression" and "What to backup"), the schedule dialog (the sheet "Schedule" with the
// single page "Schedule backup") and the chooser of ready-made projects that a new
// project starts with. Both sheets edit a copy of the project and write it back only when
// every page accepts.
//
// Threading: the window thread.

#include <QString>

#include <cstdint>

class QWidget;

namespace talvo {
class Project;
class Prompter;
}  // namespace talvo

namespace talvo::ui {

// What the setup of a new project starts from: the chooser's suggested name and the
// categories it selects (0 and empty for "General Project").
struct NewProjectPreset {
  QString suggested_name;
  uint32_t category_mask = 0;
  bool predefined() const { return category_mask != 0; }
};

// The setup of `project`; for a new project (`preset` not null) the record holds the
// defaults and the folder is chosen on the General page. True when accepted and saved.
// Messages go to `prompter`.
bool ProjectSetup(QWidget* owner, Project* project, const NewProjectPreset* preset, Prompter* prompter);

// The schedule of `project`; true when accepted and saved.
bool ScheduleDialog(QWidget* owner, Project* project, Prompter* prompter);

// The chooser (dialog 266): the index in kPredefinedProjects of the chosen button, or -1
// for cancel.
int PredefinedProjectChooser(QWidget* owner);

}  // namespace talvo::ui
