#include "host/panel_files/panel_edit_verbs.h"

#include <cstdio>
#include <map>

#include "host/core/text_numbers.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_text.h"

namespace drennomar::host {

namespace {

/// The session of each interpreter, for the command line's --panel, which
/// places its panel before any script runs. Held weakly: the verbs own it.
std::map<const ScriptInterpreter*, std::weak_ptr<PanelFileSession>>& Sessions() {
    static std::map<const ScriptInterpreter*, std::weak_ptr<PanelFileSession>> sessions;
    return sessions;
}

/// The window `which` names: its index, or its title or section without
/// regard to case or blanks; -1 for none.
int FindPanelWindow(const PanelHost& panel, std::string_view which) {
    const auto& windows = panel.Windows();
    long long index     = 0;
    if (ParseInteger(which, &index)) {
        return index >= 0 && index < static_cast<long long>(windows.size())
                   ? static_cast<int>(index)
                   : -1;
    }
    const std::string folded = panel_text::Folded(which);
    for (size_t i = 0; i < windows.size(); ++i) {
        if (panel_text::Folded(windows[i].title) == folded ||
            panel_text::Folded(windows[i].section) == folded) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

PanelFileEditor& EditorOf(VerbCall& call, PanelFileSession& session) {
    if (session.editor == nullptr) {
        call.Fail("no panel file is open to edit: place one with panel FILE or --panel FILE");
    }
    return *session.editor;
}

void MoveVerb(VerbCall& call, PanelFileSession& session) {
    if (call.ArgCount() != 5 && call.ArgCount() != 7) {
        call.Fail("panel move takes WINDOW GAUGE X Y, and W H to resize");
    }
    PanelFileEditor& editor = EditorOf(call, session);
    std::string_view which  = call.Word(1, "window");
    const int window        = FindPanelWindow(call.Panel(), which);
    if (window < 0) {
        call.Fail(Format("no window '%.*s'", QuotedWidth(which), which.data()));
    }
    std::string_view key = call.Word(2, "gauge line (gauge03, htmlgauge00)");
    auto number          = [&call](size_t i, const char* what, long long min) {
        return static_cast<SINT32>(call.Integer(i, what, min, panel_text::kMaxSize));
    };
    const SINT32 x = number(3, "x", -panel_text::kMaxCoordinate);
    const SINT32 y = number(4, "y", -panel_text::kMaxCoordinate);
    std::optional<std::pair<SINT32, SINT32>> size;
    if (call.ArgCount() == 7) size = std::pair{number(5, "width", 1), number(6, "height", 1)};
    std::string error;
    if (!editor.Move(call.Panel(), window, key, x, y, size, &error)) call.Fail(error);
}

}  // namespace

std::shared_ptr<PanelFileSession> NewPanelFileSession(ScriptInterpreter& interpreter) {
    auto session             = std::make_shared<PanelFileSession>();
    Sessions()[&interpreter] = session;
    return session;
}

bool PlacePanelFile(ScriptInterpreter& interpreter, std::string_view what, ConfigReport* report) {
    std::shared_ptr<PanelFileSession> session;
    if (auto it = Sessions().find(&interpreter); it != Sessions().end()) {
        session = it->second.lock();
    }
    if (session != nullptr) session->editor.reset();
    if (what == "default")
        return PlacePanelConfig(interpreter.Panel(), DefaultPanelConfig(), report);
    PanelFileText file;
    PanelConfig config = ReadPanelConfig(std::string(what), report, &file);
    std::vector<PlacedLine> placed;
    if (!PlacePanelConfig(interpreter.Panel(), config, report, &placed)) return false;
    if (session != nullptr) {
        session->editor = std::make_unique<PanelFileEditor>(std::move(file), std::move(config),
                                                            std::move(placed));
    }
    return true;
}

bool RunPanelEditVerb(VerbCall& call, PanelFileSession& session) {
    if (!call.Has(0)) return false;
    std::string_view what = call.Word(0, "panel");
    if (what == "move") {
        MoveVerb(call, session);
    } else if (what == "changes") {
        call.AtMost(1);
        for (const ChangedLine& c : EditorOf(call, session).Changes()) {
            call.Print(Format("%d - %s", c.line, c.before.c_str()));
            call.Print(Format("%d + %s", c.line, c.after.c_str()));
        }
    } else if (what == "save") {
        call.AtMost(2);
        PanelFileEditor& editor = EditorOf(call, session);
        const std::string path  = call.Has(1) ? std::string(call.Word(1, "file")) : "";
        std::string error;
        // What the script printed comes before a file saved to a device
        // that may be the same as standard output (/dev/stdout).
        std::fflush(stdout);
        if (!editor.Save(path, &error)) call.Fail(error);
    } else {
        return false;
    }
    return true;
}

}  // namespace drennomar::host
