// The pages are defined one file each (general_page.cc, option_pages.cc, files_page.cc,
// schedule_page.cc); this file gives the header its companion for the meta-object compiler.
#include "ui/setup/setup_pages.h"
