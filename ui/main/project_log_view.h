#pragma once
// The log of a project's scheduled backups ("log.htm" in its folder) in the HTML window,
// with the soft keys "Ok" and "Clear"; "Clear" closes the window and deletes the file. A
// missing log is reported as "Project log is empty", an empty one shows nothing.
//
// Threading: the window thread.

class QWidget;

namespace talvo {
class Project;
class Prompter;
}

namespace talvo::ui {

void ShowProjectLog(const Project& project, Prompter* prompter, QWidget* owner);

}  // namespace talvo::ui
