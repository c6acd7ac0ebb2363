// The tabular printout. Pages are laid out in device pixels of the printer: the header is the
// heading lines and four text lines, the rows one line each (two with a second line); everything
// is drawn with one font at 9 points, the title in bold at 12.
#include "platform/ui/ReportPreview.h"

#include <QAction>
#include <QDate>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <vector>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/DataSetWalk.h"

namespace platform {

namespace {

Qt::Alignment QtAlignment(Alignment a) {
  switch (a) {
    case Alignment::Right:
      return Qt::AlignRight | Qt::AlignVCenter;
    case Alignment::Center:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case Alignment::Left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// The preview's size: within a screen of 1024 x 768 with its title bar, and wider than its
// toolbar, which would otherwise put its last buttons (print among them) away in an overflow.
constexpr QSize kPreviewSize{1000, 700};

struct Cell {
  QString Text;
  Qt::Alignment Align;
};

}  // namespace

int PrintTable(DataSet& dataSet, const GridColumns& columns, const TableReport& report,
               QPrinter& printer) {
  dataSet.CheckActive();
  if (dataSet.State() != DataSetState::Browse)
    throw EDatabaseError(
        "No se puede imprimir mientras se edita un registro: grábelo o cancele la edición.");
  const std::vector<GridColumn*> shown = columns.VisibleColumns();

  // The rows, as texts: a printout of a catalogue is small, and pages need the count first.
  std::vector<std::vector<QString>> rows;
  std::vector<QString> seconds;
  if (!dataSet.IsEmpty()) {
    DataSetWalk walk(dataSet);
    dataSet.First();
    while (!dataSet.Eof()) {
      std::vector<QString> row;
      for (GridColumn* c : shown) {
        Field* f = dataSet.FindField(c->FieldName());
        row.push_back(f ? QString::fromStdString(f->DisplayText()) : QString());
      }
      rows.push_back(std::move(row));
      if (!report.SecondLine.empty()) {
        Field* f = dataSet.FindField(report.SecondLine);
        seconds.push_back(f ? QString::fromStdString(f->DisplayText()) : QString());
      }
      dataSet.Next();
    }
    walk.Finish();
  }

  QPainter painter;
  if (!painter.begin(&printer))
    throw EDatabaseError(
        "No se pudo iniciar la impresora: revise que esté conectada y disponible.");
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(9);
  QFont titleFont = font;
  titleFont.setPointSizeF(12);
  titleFont.setBold(true);
  QFont captionFont = font;
  captionFont.setBold(true);
  painter.setFont(font);
  const QFontMetrics metrics(font, painter.device());
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int width = page.width();
  const int line = metrics.height() * 5 / 4;
  const int pad = metrics.horizontalAdvance(QLatin1Char(' '));

  // Column widths in device pixels: the column's characters or its title, whichever is wider,
  // with a blank on each side and one more of slack against rounding; narrowed to fit the page.
  const QFontMetrics captionMetrics(captionFont, painter.device());
  std::vector<int> widths;
  std::vector<int> titles;
  long total = 0;
  for (GridColumn* c : shown) {
    const int title =
        captionMetrics.horizontalAdvance(QString::fromStdString(c->TitleCaption())) + 3 * pad;
    const int text = std::max(c->Width(), 1) * metrics.horizontalAdvance(QLatin1Char('0'));
    titles.push_back(title);
    widths.push_back(std::max(text + 3 * pad, title));
    total += widths.back();
  }
  if (total > width) {
    // What the columns hold beyond their titles gives way first; only titles wider than the
    // page together shrink the titles too.
    long room = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) room += widths[i] - titles[i];
    const long over = total - width;
    if (room >= over) {
      for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] -= static_cast<int>((widths[i] - titles[i]) * over / room);
    } else {
      for (int& w : widths) w = static_cast<int>(static_cast<long>(w) * width / total);
    }
  }

  const int headerLines = 4 + static_cast<int>(report.Heading.size());
  const int rowLines = report.SecondLine.empty() ? 1 : 2;
  const int perPage = std::max(1, (page.height() / line - headerLines) / rowLines);
  const int pages = std::max(1, static_cast<int>((rows.size() + perPage - 1) / perPage));
  const QString date = report.Date.isEmpty()
                           ? QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))
                           : report.Date;

  auto drawRow = [&](int y, const std::vector<Cell>& cells) {
    int x = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      QRect box(x + pad, y, widths[i] - 2 * pad, line);
      painter.drawText(
          box, static_cast<int>(cells[i].Align),
          painter.fontMetrics().elidedText(cells[i].Text, Qt::ElideRight, box.width()));
      x += widths[i];
    }
  };

  for (int p = 0; p < pages; ++p) {
    if (p > 0) printer.newPage();
    int y = 0;
    painter.setFont(font);
    for (const QString& heading : report.Heading) {
      painter.drawText(QRect(0, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, heading);
      y += line;
    }
    painter.setFont(titleFont);
    painter.drawText(QRect(0, y, width, line * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter,
                     report.Title);
    y += line * 3 / 2;
    painter.setFont(font);
    painter.drawText(QRect(0, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, date);
    painter.drawText(QRect(0, y, width, line), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages));
    y += line * 3 / 2;
    painter.setFont(captionFont);
    std::vector<Cell> captions;
    for (GridColumn* c : shown)
      captions.push_back(
          {QString::fromStdString(c->TitleCaption()), QtAlignment(c->TitleAlignment())});
    drawRow(y, captions);
    y += line;
    painter.drawLine(0, y, width, y);
    painter.setFont(font);
    const std::size_t first = static_cast<std::size_t>(p) * static_cast<std::size_t>(perPage);
    const std::size_t last = std::min(rows.size(), first + static_cast<std::size_t>(perPage));
    for (std::size_t r = first; r < last; ++r) {
      std::vector<Cell> cells;
      for (std::size_t i = 0; i < shown.size(); ++i)
        cells.push_back({rows[r][i], QtAlignment(shown[i]->GetAlignment())});
      drawRow(y, cells);
      y += line;
      if (!report.SecondLine.empty()) {
        const QRect box(pad, y, width - 2 * pad, line);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(seconds[r], Qt::ElideRight, box.width()));
        y += line;
      }
    }
  }
  painter.end();
  return pages;
}

void PreviewPrinter(QPrinter& printer, const QString& title,
                    const std::function<void(QPrinter&)>& paint, QWidget* parent) {
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(title);
  dialog.resize(kPreviewSize);
  // Fitting the width through the dialog's own action, so that its button shows the mode.
  if (auto* fitWidth = dialog.findChild<QAction*>(QStringLiteral("fitWidthAction")))
    fitWidth->trigger();
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
    try {
      paint(*p);
    } catch (...) {
      HandleException(std::current_exception());
    }
  });
  dialog.exec();
}

void PreviewTable(DataSet& dataSet, const GridColumns& columns, const TableReport& report,
                  QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  if (report.PageLayout) printer.setPageLayout(*report.PageLayout);
  PreviewPrinter(
      printer, report.Title, [&](QPrinter& p) { PrintTable(dataSet, columns, report, p); }, parent);
}

}  // namespace platform
