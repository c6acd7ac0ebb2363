// The length guard of the line edits over a text field, and the focus-out that leaves nothing.
// The guard is an event filter on the edit: it sees each way text is pasted before the edit
// does, and lets through only what fits and what the edit's owner lets begin. Lengths of QString
// texts are counted in UTF-16 units, as QLineEdit counts its maximum length (every character a
// field can store, Windows-1252, is one unit); the message counts characters. The read-only
// look keeps what it changed in two properties of the box, so that it can give them back.
#include "platform/ui/FieldEditing.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <utility>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Value.h"

namespace platform {

namespace {

// The largest maximum length of a QLineEdit: no limit.
constexpr int kNoLimit = 32767;

// The box's palette before the read-only look (set while the look is on), and its focus policy
// when the look took the Tab key from it.
constexpr const char* kPaletteBeforeReadOnly = "platformPaletteBeforeReadOnly";
constexpr const char* kFocusBeforeReadOnly = "platformFocusBeforeReadOnly";

class LengthGuard : public QObject {
 public:
  explicit LengthGuard(QLineEdit& edit) : QObject(&edit), edit_(edit) {
    edit.installEventFilter(this);
  }

  int Limit = 0;
  std::string Name;
  std::function<bool()> BeginChange;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &edit_ || (Limit <= 0 && !BeginChange) || edit_.isReadOnly()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (event->type()) {
      case QEvent::KeyPress:
        // The keys begin the change themselves (the data-aware edit's own).
        return static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
               !Fits(clipboard->text(), true);
      case QEvent::MouseButtonRelease: {
        // The middle button inserts the selection at the cursor, replacing nothing.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton ||
            !clipboard->supportsSelection())
          return false;
        const QString selection = clipboard->text(QClipboard::Selection);
        return !selection.isEmpty() && !(Fits(selection, false) && Begin());
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasText()) return false;
        // A line edit's drags only copy: a drop of its own text adds it again, and counts.
        if (Fits(drop->mimeData()->text(), false) && Begin()) return false;
        drop->ignore();
        return true;
      }
      case QEvent::ContextMenu:
        if (edit_.contextMenuPolicy() != Qt::DefaultContextMenu) return false;
        ContextMenu(*static_cast<QContextMenuEvent*>(event));
        return true;
      default:
        return false;
    }
  }

 private:
  // Whether the text fits once `inserted` is in (replacing the selection when `replacing`); when
  // it does not, the refusal is reported.
  bool Fits(const QString& inserted, bool replacing) {
    if (Limit <= 0) return true;
    QString result = edit_.text();
    if (replacing && edit_.hasSelectedText())
      result.remove(edit_.selectionStart(), edit_.selectedText().size());
    result += inserted;
    if (result.size() <= Limit) return true;
    const int characters = static_cast<int>(result.toStdU32String().size());
    HandleException(
        std::make_exception_ptr(EDatabaseError(TooLongMessage(Name, characters, Limit))));
    return false;
  }

  // Beginning may give the guard a new BeginChange (the owner sets it up again as it shows the
  // edit), so the one called is a copy.
  bool Begin() {
    const std::function<bool()> begin = BeginChange;
    return !begin || begin();
  }

  // The edit's own menu, whose actions that change the text are ours: the paste goes through
  // Fits, and each of them through Begin, before the edit does what the action did.
  void ContextMenu(const QContextMenuEvent& event) {
    // Known by their texts, in whatever language Qt speaks (a tab and the keys may follow).
    struct Change {
      const char* text;
      bool paste;
      void (*apply)(QLineEdit&);
    };
    static const Change kChanges[] = {
        {"&Undo", false, [](QLineEdit& e) { e.undo(); }},
        {"&Redo", false, [](QLineEdit& e) { e.redo(); }},
        {"Cu&t", false, [](QLineEdit& e) { e.cut(); }},
        {"&Paste", true, [](QLineEdit& e) { e.paste(); }},
        {"Delete", false, [](QLineEdit& e) { e.del(); }},
    };
    QMenu* menu = edit_.createStandardContextMenu();
    for (QAction* action : menu->actions()) {
      const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
      for (const Change& change : kChanges) {
        if (text != QLineEdit::tr(change.text)) continue;
        auto* ours = new QAction(action->icon(), action->text(), menu);
        ours->setEnabled(action->isEnabled());
        QObject::connect(ours, &QAction::triggered, &edit_, [this, &change] {
          if ((!change.paste || Fits(QGuiApplication::clipboard()->text(), true)) && Begin())
            change.apply(edit_);
        });
        menu->insertAction(action, ours);
        menu->removeAction(action);
        break;
      }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event.globalPos());
  }

  QLineEdit& edit_;
};

}  // namespace

int TextLimit(const Field& field) {
  return IsStringType(field.DataType()) && field.Size() > 0 ? field.Size() : 0;
}

std::string CaptionName(const std::string& caption) {
  std::string name;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // "&&" is an ampersand; a lone "&" marks the accelerator and is not read.
      if (i + 1 < caption.size() && caption[i + 1] == '&') name += caption[++i];
      continue;
    }
    name += caption[i];
  }
  const auto trimEnd = [&name] {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  };
  trimEnd();
  if (!name.empty() && name.back() == ':') name.pop_back();
  trimEnd();
  const std::size_t start = name.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : name.substr(start);
}

std::string TooLongMessage(const std::string& name, int characters, int limit) {
  return "Con el texto pegado, «" + CaptionName(name) + "» tendría " + std::to_string(characters) +
         " caracteres; el campo admite " + std::to_string(limit) + ".";
}

void CheckTextFits(const Field& field, const std::string& name, const std::string& text) {
  const int limit = TextLimit(field);
  const int characters = limit > 0 ? static_cast<int>(Utf8Length(text)) : 0;
  if (characters > limit) throw EDatabaseError(TooLongMessage(name, characters, limit));
}

void LimitLineEdit(QLineEdit& edit, int limit, const std::string& name,
                   std::function<bool()> beginChange) {
  LengthGuard* guard = nullptr;
  for (QObject* child : edit.children())
    if ((guard = dynamic_cast<LengthGuard*>(child)) != nullptr) break;
  if (guard == nullptr) guard = new LengthGuard(edit);
  guard->Limit = limit;
  guard->Name = name;
  guard->BeginChange = std::move(beginChange);
  // Setting the length sets the text again (losing the selection), so only on a change.
  const int maxLength = limit > 0 ? limit : kNoLimit;
  if (edit.maxLength() != maxLength) edit.setMaxLength(maxLength);
}

void ShowReadOnly(QWidget& box, bool readOnly) {
  const QVariant before = box.property(kPaletteBeforeReadOnly);
  if (before.isValid() == readOnly) return;
  if (readOnly) {
    QPalette palette = box.palette();
    box.setProperty(kPaletteBeforeReadOnly, QVariant::fromValue(palette));
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setBrush(group, QPalette::Base, palette.brush(group, QPalette::Window));
    box.setPalette(palette);
    if ((box.focusPolicy() & Qt::TabFocus) != 0) {
      box.setProperty(kFocusBeforeReadOnly, static_cast<int>(box.focusPolicy()));
      box.setFocusPolicy(Qt::ClickFocus);
    }
    return;
  }
  box.setPalette(before.value<QPalette>());
  box.setProperty(kPaletteBeforeReadOnly, QVariant());
  const QVariant focus = box.property(kFocusBeforeReadOnly);
  if (focus.isValid()) box.setFocusPolicy(static_cast<Qt::FocusPolicy>(focus.toInt()));
  box.setProperty(kFocusBeforeReadOnly, QVariant());
}

bool FocusLeftForAnotherWindow(const QEvent& event) {
  if (event.type() != QEvent::FocusOut) return false;
  const Qt::FocusReason reason = static_cast<const QFocusEvent&>(event).reason();
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace platform
