#pragma once

// The application's own test hook for runs a test cannot reach into (the Windows build under wine):
// TAVELO_TEST_SCRIPT names a file of steps that the application plays on its own widgets once its
// root is up, announcing each step it finished in the trace (TAVELO_HOST_TRACE, lines "app: ...").
// Each step waits for the state it needs (a widget shown, rows loaded), never for a time.
//
//   wait <name>                   a visible widget of that object name
//   gone <name>                   no visible widget of that object name (a dialog closed)
//   type <name> <text>            sets the text of that field (or of the line edit inside it)
//   click <name> [<text>]         clicks that button, of several the one with that text (a press and
//                                 release at its centre for another widget)
//   emit <name> <signal> <int>    emits the widget's signal with one int (a list's "add this row")
//   rows <name> <n>               the item view of that name shows at least n rows (announces them)
//   reach <name>                  scrolls every scroll area around that widget to show it, as a user
//                                 would, and announces "reach <name> <x> <y> <w> <h> shown <w> <h>
//                                 window <w> <h>": its place in its window, how much of it is not cut
//                                 by what holds it, and the window's size (logical units)
//   shot <file>                   saves the window as a PNG
//   painted <name> [<n>]          a paint of that widget (or inside it) once it is visible and, for an
//                                 item view, shows at least n rows (default 1); its moment is the paint's
//   mark <label>                  announces "mark <label> <ms> stall <ms> rss <MB> peak <MB> at <ms>": the
//                                 time from the previous mark to the moment of the step before this one,
//                                 the longest the event loop was held in between, the memory now and at
//                                 its peak, and the steady clock's time; the step after a mark is played
//                                 at once (benches time a click from its mark)
//
// A name "outer/inner" is the widget named inner inside the visible one named outer.
// A step still waiting after two minutes announces "app: script stuck at ..." and the script ends.

class QString;
class QWidget;

void startTestScript(QWidget* root);

// Appends "app: <text>" to the trace file (what TAVELO_HOST_TRACE names); nothing without one.
void announceInTrace(const QString& trace, const QString& text);
