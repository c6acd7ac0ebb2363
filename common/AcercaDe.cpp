// The about box.
#include "common/AcercaDe.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "common/VersionInfo.h"

namespace common {

// Builds a frameless dialog that is complete once its constructor returns: nested frames, picture,
// labels and the version memo, which FillVersion fills line by line. The constructor also starts
// the timer that closes the dialog, so the countdown does not wait for the first show. Showing the
// box only places it on the screen.
TfrmAboutBox* frmAboutBox = nullptr;

TfrmAboutBox::TfrmAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      title_(new QLabel(QStringLiteral("Modelo para Costos\nde ZORVEL"))),
      version_(new QPlainTextEdit),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      unload_(new QTimer(this)) {
  setObjectName(QStringLiteral("frmAboutBox"));
  setWindowTitle(QStringLiteral("Acerca de..."));
  resize(400, 300);

  // Lowered outer bevel around a raised inner one; the panel inside is white.
  auto* outer = new QFrame(this);
  outer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Without auto-fill the white Window colour would not be painted; the inner panel fills no
  // background of its own, so the white shows through it.
  outer->setAutoFillBackground(true);
  QPalette white = outer->palette();
  white.setColor(QPalette::Window, Qt::white);
  outer->setPalette(white);
  auto* panel = new QFrame(outer);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);

  auto* picture = new QLabel;
  const QIcon icon = QApplication::windowIcon().isNull()
                         ? style()->standardIcon(QStyle::SP_ComputerIcon)
                         : QApplication::windowIcon();
  picture->setPixmap(icon.pixmap(48, 48));
  picture->setAlignment(Qt::AlignTop);
  QFont bold = title_->font();
  bold.setBold(true);
  // pixelSize() is -1 when the font's size was given in points, and then 16 applies; a font of 13
  // pixels becomes 17.
  bold.setPixelSize(bold.pixelSize() > 0 ? bold.pixelSize() + 4 : 16);
  title_->setFont(bold);
  auto* comments = new QLabel;
  comments->setObjectName(QStringLiteral("Comments"));
  auto* wait = new QLabel(QStringLiteral("Por Favor Espere..."));
  version_->setObjectName(QStringLiteral("mVersion"));
  version_->setReadOnly(true);

  auto* heading = new QHBoxLayout;
  heading->addWidget(picture);
  heading->addWidget(title_, 1);
  // The labels and the memo were made without a parent; entering the panel's layout makes the
  // panel their owner.
  auto* content = new QVBoxLayout(panel);
  content->addLayout(heading);
  content->addWidget(comments);
  content->addWidget(wait);
  content->addWidget(version_, 1);
  auto* outerLayout = new QVBoxLayout(outer);
  outerLayout->setContentsMargins(1, 1, 1, 1);
  outerLayout->addWidget(panel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(outer);

  ok_->setDefault(true);
  // The button is in no layout, and without this explicit hide it would appear together with the
  // dialog.
  ok_->hide();
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  FillVersion();

  unload_->setObjectName(QStringLiteral("TmrUnload"));
  unload_->setInterval(6000);
  connect(unload_, &QTimer::timeout, this, &QDialog::close);
  unload_->start();
}

void TfrmAboutBox::FillVersion() {
  const std::size_t size = GetVersionInfoSize();
  if (size == 0) {
    version_->appendPlainText(QStringLiteral("No Hay Informacíon Disponible"));
    return;
  }
  version_->appendPlainText(QStringLiteral("VersionInfoSize = %1").arg(size));
  for (const char* key :
       {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
        "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"}) {
    if (const std::string* value = QueryVersionValue(key)) {
      version_->appendPlainText(QString::fromLatin1(key) + QStringLiteral(" = ") +
                                QString::fromStdString(*value));
    }
  }
}

// Centres the box again on every show, within the area task bars leave free: with 1920 x 1040
// available at (0, 0), a 400 x 300 box moves to (959 - 199, 519 - 149) = (760, 370).
void TfrmAboutBox::showEvent(QShowEvent* event) {
  if (const QScreen* where = screen()) {
    move(where->availableGeometry().center() - rect().center());
  }
  QDialog::showEvent(event);
}

}  // namespace common
