// The navigator. Its glyphs are drawn here (no image files): triangles for the moves, plus and
// minus, a caret for edit, a check mark, a cross and a round arrow.
#include "platform/ui/DBNavigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/Confirmation.h"

namespace platform {

namespace {

// The hints the user reads, in the programs' language.
const char* const kHints[kNavigateButtons] = {
    "Primer registro",   "Anterior registro", "Siguiente registro", "Ultimo registro",
    "Insertar registro", "Borrar registro",   "Modificar registro", "Guardar cambios",
    "Cancelar cambios",  "Refrescar datos"};

// Draws one button's picture on a transparent 16 by 16 pixmap in a single colour. The constructor
// calls it twice per button, once for the enabled and once for the disabled look.
QPixmap Glyph(NavigateBtn b, const QColor& color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Filled shapes take the brush without an outline. The cases that draw lines turn the pen on
  // themselves.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  auto triangle = [&](QPointF a, QPointF b2, QPointF c) { p.drawPolygon(QPolygonF{a, b2, c}); };
  QPen thick(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (b) {
    case NavigateBtn::First:
      p.drawRect(QRectF(3, 3, 2, 10));
      triangle({12, 3}, {12, 13}, {6, 8});
      break;
    case NavigateBtn::Prior:
      triangle({11, 3}, {11, 13}, {5, 8});
      break;
    case NavigateBtn::Next:
      triangle({5, 3}, {5, 13}, {11, 8});
      break;
    case NavigateBtn::Last:
      triangle({4, 3}, {4, 13}, {10, 8});
      p.drawRect(QRectF(11, 3, 2, 10));
      break;
    case NavigateBtn::Insert:
      p.drawRect(QRectF(7, 3, 2, 10));
      p.drawRect(QRectF(3, 7, 10, 2));
      break;
    case NavigateBtn::Delete:
      p.drawRect(QRectF(3, 7, 10, 2));
      break;
    case NavigateBtn::Edit:
      triangle({3, 11}, {13, 11}, {8, 5});
      break;
    case NavigateBtn::Post:
      p.setPen(thick);
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF{{3, 8.5}, {6.5, 12}, {13, 4}});
      break;
    case NavigateBtn::Cancel:
      p.setPen(thick);
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    case NavigateBtn::Refresh: {
      p.setPen(thick);
      p.setBrush(Qt::NoBrush);
      // Arc angles are sixteenths of a degree, counter-clockwise from three o'clock: it starts at
      // 100 degrees and sweeps 290, ending at 390, which is 30. The 70 degrees left open at the
      // upper right are where the arrow head goes.
      p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 290 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      triangle({7, 0.5}, {7, 6.5}, {11, 3.5});
      break;
    }
  }
  return pixmap;
}

}  // namespace

// Relays the dataset's notices to the buttons. UpdateButtons works out every button afresh, so it
// does not matter which notice came or how many.
class DBNavigator::Link : public DataLink {
 public:
  explicit Link(DBNavigator& nav) : nav_(nav) {}

 protected:
  void ActiveChanged() override { nav_.UpdateButtons(); }
  void EditingChanged() override { nav_.UpdateButtons(); }
  void RecordChanged(Field*) override { nav_.UpdateButtons(); }
  void DataSetChanged() override { nav_.UpdateButtons(); }
  void DataSetScrolled(int) override { nav_.UpdateButtons(); }

 private:
  DBNavigator& nav_;
};

// link_ is a reference to the object linkOwner_ holds, so linkOwner_ must stay declared before it
// in the class.
DBNavigator::DBNavigator(QWidget* parent)
    : QWidget(parent), linkOwner_(std::make_unique<Link>(*this)), link_(*linkOwner_) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const QColor ink = palette().color(QPalette::Active, QPalette::ButtonText);
  const QColor faint = palette().color(QPalette::Disabled, QPalette::ButtonText);
  for (int i = 0; i < kNavigateButtons; ++i) {
    // The loop index is at once the NavigateBtn value, the place in kHints and buttons_, and the
    // bit in VisibleButtons. A new button must take the same position in all of them and in
    // UpdateButtons.
    auto b = static_cast<NavigateBtn>(i);
    auto* button = new QToolButton(this);
    QIcon icon;
    icon.addPixmap(Glyph(b, ink), QIcon::Normal);
    icon.addPixmap(Glyph(b, faint), QIcon::Disabled);
    button->setIcon(icon);
    button->setToolTip(QString::fromLatin1(kHints[i]));
    // A click leaves the focus where it was, so using the navigator does not take it from the
    // control being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    button->setMinimumSize(24, 24);
    layout->addWidget(button);
    buttons_[static_cast<std::size_t>(i)] = button;
    connect(button, &QToolButton::clicked, this, [this, b] { BtnClick(b); });
  }
  layout->addStretch(1);
  UpdateButtons();
}

// Detaches while the buttons still exist: they are child widgets, deleted later by the QWidget
// base, and a notice sent during the detaching still reaches them.
DBNavigator::~DBNavigator() {
  link_.SetDataSource(nullptr);
}

void DBNavigator::SetDataSource(DataSource* source) {
  link_.SetDataSource(source);
  UpdateButtons();
}

// For example 9 (1 for First plus 8 for Last) shows just those two. Hiding does not disable:
// BtnClick still runs a hidden button's action.
void DBNavigator::SetVisibleButtons(int buttons) {
  visibleButtons_ = buttons;
  for (int i = 0; i < kNavigateButtons; ++i)
    buttons_[static_cast<std::size_t>(i)]->setVisible((buttons & (1 << i)) != 0);
}

// Without an active link ds is null and every entry below comes out false.
void DBNavigator::UpdateButtons() {
  DataSet* ds = link_.Active() ? link_.GetDataSet() : nullptr;
  const DataSetState state = ds ? ds->State() : DataSetState::Inactive;
  const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
  const bool canModify = ds && ds->CanModify();
  const bool up = ds && !ds->Bof();
  const bool down = ds && !ds->Eof();
  // In the order of NavigateBtn. canModify implies a dataset, which guards the IsEmpty call. On an
  // empty modifiable dataset being browsed, insert, edit and refresh are on while delete, post and
  // cancel are off.
  const bool enabled[kNavigateButtons] = {up,
                                          up,
                                          down,
                                          down,
                                          canModify,
                                          canModify && !ds->IsEmpty(),
                                          canModify && !editing,
                                          canModify && editing,
                                          canModify && editing,
                                          ds && !editing};
  for (int i = 0; i < kNavigateButtons; ++i)
    buttons_[static_cast<std::size_t>(i)]->setEnabled(enabled[i]);
}

void DBNavigator::BtnClick(NavigateBtn b) {
  DataSet* ds = link_.Active() ? link_.GetDataSet() : nullptr;
  if (ds) {
    try {
      switch (b) {
        case NavigateBtn::First:
          ds->First();
          break;
        case NavigateBtn::Prior:
          ds->Prior();
          break;
        case NavigateBtn::Next:
          ds->Next();
          break;
        case NavigateBtn::Last:
          ds->Last();
          break;
        case NavigateBtn::Insert:
          ds->Insert();
          break;
        case NavigateBtn::Delete:
          // With confirmation off the question is not asked at all; a refusal leaves the row and
          // still ends in the clicked signal.
          if (!confirmDelete_ || AskConfirmation(kConfirmDelete)) ds->Delete();
          break;
        case NavigateBtn::Edit:
          ds->Edit();
          break;
        case NavigateBtn::Post:
          ds->Post();
          break;
        case NavigateBtn::Cancel:
          ds->Cancel();
          break;
        case NavigateBtn::Refresh:
          ds->Refresh();
          break;
      }
    } catch (...) {
      // This runs as a slot, and Qt does not support exceptions passing through its signal
      // delivery. Handling it here also lets the signal below go out.
      HandleException(std::current_exception());
    }
  }
  // Also sent with no active dataset or after a declined delete, so a listener cannot take it as
  // proof that the dataset changed.
  emit clicked(b);
}

}  // namespace platform
