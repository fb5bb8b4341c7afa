/*
 * Builds the note telling the user that the run's directory, masks and recursion differ from the
 * window's selection. It gives nothing when the two are equal, or when the button neither starts
 * nor continues into a survey or a read. Otherwise it gives a line naming what the button will
 * read, and a tooltip setting both choices side by side.
 */
#include "display/waiting_run.h"

namespace morvick {
namespace {

std::string masksText(const std::vector<std::string>& masks) {
    std::string out;
    // Joins with ';' between masks; an empty list gives "(none)".
    for (const std::string& m : masks) out += (out.empty() ? "" : ";") + m;
    return out.empty() ? std::string("(none)") : out;
}

std::string choiceText(const RunChoice& c) {
    return "masks " + masksText(c.masks) + ", recursion " + (c.recursive ? "on" : "off");
}

}  // namespace

std::optional<WaitingRunNote> waitingRunNote(ButtonTag tag, std::optional<RunState> pausedPhase,
                                             const RunChoice& run, const RunChoice& shown) {
    if (run == shown) return std::nullopt;
    std::string what;
    if (tag == ButtonTag::Start)
        what = "Start reads " + run.directory + " (surveyed)";
    else if (tag == ButtonTag::Continue && pausedPhase == RunState::Calculating)
        what = "Continue surveys " + run.directory;
    else if (tag == ButtonTag::Continue && pausedPhase == RunState::Testing)
        what = "Continue reads " + run.directory;
    else
        return std::nullopt;
    WaitingRunNote note;
    note.text = what + ", not the selection";
    note.tooltip = "The run: " + run.directory + ", " + choiceText(run) + "\nThe selection: " + shown.directory +
                   ", " + choiceText(shown);
    return note;
}

}  // namespace morvick
