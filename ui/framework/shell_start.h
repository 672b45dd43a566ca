#pragma once
// The shell's program starts: the help viewer ("PegHelp.exe"), the browser
// ("iexplore.exe") and the mail programs ("TMail.exe", "PMail.exe") with the command lines
// the program gives them. Here the help viewer is a window of the program itself (the
// device's help file shown at its anchor); the others go to the host program that the
// device configuration names ([shell] iexplore.exe = PROGRAM), or, without one, to the
// desktop's opener for web and mail addresses. The command line is handed over as one
// argument, never through a shell.
//
// Threading: the window thread.

#include <QString>

#include "base/error_code.h"

class QWidget;

namespace talvo::ui {

// Starts `program` with `arguments`; 0, or 2 when nothing could start it.
ErrorCode ShellStart(const QString& program, const QString& arguments, QWidget* owner = nullptr);

// The help viewer at `anchor` of the help file ("Main_Contents" when empty): the
// argument "file:" + help file + "#" + anchor.
ErrorCode OpenHelp(const QString& anchor, QWidget* owner = nullptr);

}  // namespace talvo::ui
