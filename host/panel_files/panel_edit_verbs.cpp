/*
 * Keeps, for each script interpreter, the panel file it placed last, open for edits, and runs the
 * `panel move`, `panel changes` and `panel save` verbs on it. NewPanelFileEdits registers a shared
 * PanelFileEdits in a process-wide table under the interpreter's address. EditsOf looks it up
 * there, so PlacePanelFile and PanelFileEditorOf can reach it from the interpreter alone.
 * PlacePanelFile first drops any editor, then reads and places the file, and only on success hands
 * the text, configuration and placed lines to a new PanelFileEditor. The verbs reach that editor
 * through EditorOf.
 */
#include "host/panel_files/panel_edit_verbs.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "host/core/text_numbers.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_text.h"

namespace drennomar::host {

namespace {

/// The edits of each interpreter, for the command line's --panel, which
/// places its panel before any script runs. Held weakly: the verbs own it.
/// Interpreters may live on threads of their own (the live panel's).
struct EditsTable {
    // Guards `edits`, since interpreters on other threads register and look up entries
    // concurrently.
    std::mutex lock;
    // The table does not keep an entry alive: once its verbs drop their shared_ptr, the weak_ptr
    // expires and looks up as null.
    std::map<const ScriptInterpreter*, std::weak_ptr<PanelFileEdits>> edits;
};

EditsTable& AllEdits() {
    // A function-local static is built once, on first use, and its initialisation is thread-safe.
    static EditsTable table;
    return table;
}

PanelFileEditor& EditorOf(VerbCall& call, PanelFileEdits& edits) {
    if (edits.editor == nullptr) {
        call.Fail("no panel file is open to edit: place one with panel FILE or --panel FILE");
    }
    return *edits.editor;
}

void MoveVerb(VerbCall& call, PanelFileEdits& edits) {
    // ArgCount includes word 0 ("move"), so 5 is `move WINDOW GAUGE X Y` and 7 adds W H.
    if (call.ArgCount() != 5 && call.ArgCount() != 7) {
        call.Fail("panel move takes WINDOW GAUGE X Y, and W H to resize");
    }
    PanelFileEditor& editor = EditorOf(call, edits);
    std::string_view which  = call.Word(1, "window");
    // FindWindow gives a negative index when nothing matches.
    const int window        = FindWindow(call.Panel(), which);
    if (window < 0) {
        call.Fail(Format("no window '%.*s'", QuotedWidth(which), which.data()));
    }
    std::string_view key = call.Word(2, "gauge line (gauge03, htmlgauge00)");
    // Every number is capped at kMaxSize; the lower bound is -kMaxCoordinate for x and y and 1 for
    // sizes; the editor's Move checks the range again.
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

std::shared_ptr<PanelFileEdits> NewPanelFileEdits(ScriptInterpreter& interpreter) {
    auto edits = std::make_shared<PanelFileEdits>();
    std::lock_guard<std::mutex> hold(AllEdits().lock);
    // A second call for the same interpreter replaces its entry.
    AllEdits().edits[&interpreter] = edits;
    return edits;
}

namespace {

std::shared_ptr<PanelFileEdits> EditsOf(const ScriptInterpreter& interpreter) {
    std::lock_guard<std::mutex> hold(AllEdits().lock);
    auto& edits = AllEdits().edits;
    auto it     = edits.find(&interpreter);
    return it != edits.end() ? it->second.lock() : nullptr;
}

}  // namespace

PanelFileEditor* PanelFileEditorOf(ScriptInterpreter& interpreter) {
    std::shared_ptr<PanelFileEdits> edits = EditsOf(interpreter);
    return edits != nullptr ? edits->editor.get() : nullptr;
}

bool PlacePanelFile(ScriptInterpreter& interpreter, std::string_view what, ConfigReport* report) {
    std::shared_ptr<PanelFileEdits> edits = EditsOf(interpreter);
    // The editor is dropped before anything is read, so after `default` or a failed read or place
    // no editor remains, and move or save then fail.
    if (edits != nullptr) edits->editor.reset();
    if (what == "default")
        return PlacePanelConfig(interpreter.Panel(), DefaultPanelConfig(), report);
    PanelFileText file;
    PanelConfig config = ReadPanelConfig(std::string(what), report, &file);
    std::vector<PlacedLine> placed;
    // On failure the reason is in `report`, and no editor is kept.
    if (!PlacePanelConfig(interpreter.Panel(), config, report, &placed)) return false;
    // An interpreter with no registered edits still gets its panel placed; nothing is kept for
    // editing.
    if (edits != nullptr) {
        edits->editor = std::make_unique<PanelFileEditor>(std::move(file), std::move(config),
                                                          std::move(placed));
    }
    return true;
}

bool RunPanelEditVerb(VerbCall& call, PanelFileEdits& edits) {
    // Without a word 0 this is not an edit verb.
    if (!call.Has(0)) return false;
    std::string_view what = call.Word(0, "panel");
    if (what == "move") {
        MoveVerb(call, edits);
    } else if (what == "changes") {
        call.AtMost(1);
        for (const ChangedLine& c : EditorOf(call, edits).Changes()) {
            // Each changed line prints as two lines with its 1-based number: first before, then
            // after.
            call.Print(Format("%d - %s", c.line, c.before.c_str()));
            call.Print(Format("%d + %s", c.line, c.after.c_str()));
        }
    } else if (what == "save") {
        call.AtMost(2);
        PanelFileEditor& editor = EditorOf(call, edits);
        // An empty path saves over the file that was read.
        const std::string path  = call.Has(1) ? std::string(call.Word(1, "file")) : "";
        std::string error;
        // What the script printed comes before a file saved to a device
        // that may be the same as standard output (/dev/stdout).
        std::fflush(stdout);
        if (!editor.Save(path, &error)) call.Fail(error);
    } else {
        // Any other word (a file or `default`) is left to the caller to place.
        return false;
    }
    return true;
}

}  // namespace drennomar::host
