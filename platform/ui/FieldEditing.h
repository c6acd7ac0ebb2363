// What the widgets that edit a field in place share (the data-aware edit, the grid's cells, the
// data inspector's values), so that each one behaves and speaks as the others do:
// - Length. A line edit over a text field takes no more characters than the field holds: the
//   field's size is its maximum length, so typing stops there, in sight of the user. A paste (the
//   paste keys, the context menu's paste, the middle button's selection, a drop) that would make
//   the text longer is refused whole with TooLongMessage, never cut the way QLineEdit cuts it;
//   a longer text written through a widget's model is refused alike. The dataset itself still
//   cuts a longer text to the field's size (Field.h); these widgets never hand it one.
// - Changing. A data-aware edit begins the dataset's edit before any change a user makes to its
//   text, however it comes: the keys and an input method are its own to watch, the line edit's
//   guard (LimitLineEdit) asks it before the other ways (the context menu's undo, redo, cut,
//   paste and delete; the middle button's paste of the selection; a drop), and a change it
//   refuses does not happen.
// - Leaving. An editor has not been left when the focus went to another window (a message box,
//   a question, another program) or to a popup: its pending text stays in it, unwritten, until
//   the user moves to another control or the row is posted. So a box that comes up over the
//   form (the one telling a refused value above all) does not write that value again and stack
//   a second box over the first.
// - Naming. A refusal names the field as the user reads it on the window: the label beside the
//   box, the column's title, the item's caption, without the accelerator's "&" and the colon
//   that ends a label (CaptionName).
// - Read-only. A box where the user can change nothing looks it in any style: the window's colour
//   behind its text, and the Tab key passes it by (ShowReadOnly).
// Refusals go to HandleException. Window thread only.
#pragma once

#include <functional>
#include <string>

class QEvent;
class QLineEdit;
class QWidget;

namespace platform {

class Field;

// The characters the field holds as a text field; 0 (no limit) for a field of another type or
// without a size.
int TextLimit(const Field& field);

// The name a caption gives its field as the user reads it: without the accelerators' "&" ("&&"
// stands for an ampersand) and without the colon and the spaces that end it ("&Código: " names
// "Código").
std::string CaptionName(const std::string& caption);

// The message of a text refused for its length: `name` is the field as the user knows it (its
// label, the column's title, the item's caption; taken through CaptionName), `characters` those
// the text would have and `limit` those the field holds.
std::string TooLongMessage(const std::string& name, int characters, int limit);

// Raises EDatabaseError(TooLongMessage) when the UTF-8 text has more characters (not bytes) than
// the field holds.
void CheckTextFits(const Field& field, const std::string& name, const std::string& text);

// Limits the line edit to `limit` characters (0: no limit) and refuses the pastes that would pass
// it, naming the field `name`. When `beginChange` is given, each change that does not come from a
// key (the context menu's, the middle button's, a drop) calls it once the length is right, and
// does not happen when it returns false. The guard is a child of the edit and lives as long as
// it; called again, it takes the new limit, name and `beginChange`. A read-only edit is left
// alone.
void LimitLineEdit(QLineEdit& edit, int limit, const std::string& name,
                   std::function<bool()> beginChange = nullptr);

// Shows the box as one where the user can change nothing, or as an input again. Read-only, it
// has the window's colour behind its text and no focus by the Tab key (a click still gives it
// the focus, to select and copy); writable again, it takes back the palette and the focus policy
// it had. Only a change of state changes the box. It does not make the box read-only itself.
void ShowReadOnly(QWidget& box, bool readOnly);

// Whether the event is a focus-out that does not leave the widget for another control of its
// window: another window was activated over it, or a popup opened.
bool FocusLeftForAnotherWindow(const QEvent& event);

}  // namespace platform
