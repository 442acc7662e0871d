/*
 * Gathers the panel, panel-file, resource, checkpoint and help verbs into one call, so every host
 * that starts from AddAllVerbs gets the same set.
 */
#include "host/all_verbs.h"

#include "host/panel_files/panel_verbs.h"
#include "host/script/checkpoint_verb.h"
#include "host/script/resource_verbs.h"
#include "host/script/script.h"
#include "host/script/verb_help.h"

namespace drennomar::host {

void AddAllVerbs(ScriptInterpreter& interpreter) {
    AddPanelVerbs(interpreter);
    AddPanelFileVerbs(interpreter);
    AddResourceVerbs(interpreter);
    AddCheckpointVerb(interpreter);
    AddHelpVerb(interpreter);
}

}  // namespace drennomar::host
