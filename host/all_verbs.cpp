#include "host/all_verbs.h"

#include "host/panel_files/panel_verbs.h"
#include "host/script/resource_verbs.h"
#include "host/script/script.h"

namespace drennomar::host {

void AddAllVerbs(ScriptInterpreter& interpreter, PanelPictures* pictures) {
    auto drive = NewDrive(pictures);
    AddPanelVerbs(interpreter);
    AddPanelFileVerbs(interpreter, drive);
    AddResourceVerbs(interpreter);
    InstallDriveHooks(interpreter.Panel(), drive);
}

}  // namespace drennomar::host
