// Preparing and painting a report. Pages are laid out in millimetres and painted in the
// device's own pixels (scale = dots per millimetre), so fonts given in points keep their size
// on every device; everything is drawn in "DejaVu Sans".
#include "platform/report/Report.h"

#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <utility>

#include "platform/report/BandScope.h"
#include "platform/report/ReportError.h"
#include "platform/ui/ReportPreview.h"

namespace platform {

namespace {

QPageSize::PageSizeId PageSizeOf(PaperSize paper) {
  return paper == PaperSize::Legal ? QPageSize::Legal : QPageSize::Letter;
}

Qt::Alignment HorizontalOf(Alignment a) {
  switch (a) {
    case Alignment::Right:
      return Qt::AlignRight;
    case Alignment::Center:
      return Qt::AlignHCenter;
    case Alignment::Left:
      break;
  }
  return Qt::AlignLeft;
}

NumberSymbols LocaleSymbols() {
  const QLocale locale;
  NumberSymbols s;
  s.Decimal = locale.decimalPoint().toStdString();
  s.Thousands = locale.groupSeparator().toStdString();
  // The system's money is the peso, whose sign is "$": the sign when the locale names none.
  const QString currency = locale.currencySymbol(QLocale::CurrencySymbol);
  if (!currency.isEmpty()) s.Currency = currency.toStdString();
  return s;
}

// The comparison is exact and ignores the display format: a Float of 0.004 is not zero even when
// its format shows no decimals. A String "0" is not zero either.
bool IsZero(const Value& v) {
  switch (v.GetKind()) {
    case Value::Kind::Integer:
      return v.Integer() == 0;
    case Value::Kind::Float:
      return v.Float() == 0;
    case Value::Kind::Currency:
      return v.CurrencyValue().Units == 0;
    default:
      return false;
  }
}

[[noreturn]] void PdfNotWritten(const std::string& path) {
  throw EReportError("No se pudo escribir el archivo PDF '" + path +
                     "': revise la carpeta, sus permisos y el espacio libre.");
}

}  // namespace

// TextWidth measures with this font and UseFont paints with it, so measured boxes fit. Align is
// not part of the font; it is applied when the text is drawn.
QFont ReportFont(const TextStyle& style) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(style.PointSize);
  font.setBold(style.Bold);
  return font;
}

double TextWidth(const std::string& text, const TextStyle& style) {
  // Measured on a device as fine as the PDF writer's, where hinting hardly rounds the advances.
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_Mono);
    const int dotsPerMetre = static_cast<int>(1200 / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
  }();
  const QFontMetricsF metrics(ReportFont(style), &device);
  // The advance is in dots, and 1200 / 25.4 is about 47.24 dots per millimetre: 945 dots give 20.0
  // mm.
  return metrics.horizontalAdvance(QString::fromStdString(text)) / (1200 / 25.4);
}

// The painter of the pages, with the scale from millimetres to the device's pixels and the
// fonts made so far: a report uses a handful of styles, and making and setting a font for
// every text showed in the profile of a long report.
struct Report::Canvas {
  QPainter& Painter;
  double Scale;
  std::vector<std::pair<TextStyle, QFont>> Fonts;
  const QFont* Current = nullptr;

  // Finds the font by size and boldness, since alignment does not change it, and touches the
  // painter only when the font differs from the last one set. This holds while nothing else calls
  // setFont on the painter.
  void UseFont(const TextStyle& style) {
    auto same = [&](const std::pair<TextStyle, QFont>& f) {
      return f.first.PointSize == style.PointSize && f.first.Bold == style.Bold;
    };
    auto it = std::find_if(Fonts.begin(), Fonts.end(), same);
    if (it == Fonts.end()) {
      Fonts.emplace_back(style, ReportFont(style));
      Current = nullptr;  // the vector may have moved
      it = Fonts.end() - 1;
    }
    if (Current != &it->second) {
      Painter.setFont(it->second);
      Current = &it->second;
    }
  }
};

// Landscape turns the sheet: Letter, 279.4 x 215.9 mm, leaves about 259.4 x 195.9 mm inside the
// margins. Layout, printing and preview all take it from here, which keeps the laid-out pages and
// the device in step.
QPageLayout Report::PageLayout() const {
  return QPageLayout(QPageSize(PageSizeOf(paper_)), QPageLayout::Landscape,
                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Millimeter);
}

double Report::PageWidth() const {
  return PageLayout().paintRect(QPageLayout::Millimeter).width();
}

double Report::PageHeight() const {
  return PageLayout().paintRect(QPageLayout::Millimeter).height();
}

ReportGroup& Report::AddGroup(const std::string& field) {
  if (groups_.size() >= static_cast<std::size_t>(kMaxGroups))
    throw EReportError("Un informe admite a lo sumo tres grupos.");
  return *groups_.emplace_back(std::make_unique<ReportGroup>(field));
}

// Works as a snapshot: rows, symbols, date and second-source values are stored first, then the
// pages are laid out from them, and ElementText later reads those copies.
int Report::Prepare() {
  if (!dataSet_) throw EReportError("El informe no tiene un conjunto de datos.");
  pages_.clear();  // a failed Prepare leaves nothing to paint
  rows_.Load(*dataSet_);
  symbols_ = LocaleSymbols();
  if (printDateSet_) {
    preparedDate_ = printDate_;
  } else {
    const QDate today = QDate::currentDate();
    preparedDate_ = DateTime::FromDate(today.year(), today.month(), today.day());
  }
  // Both maps are keyed by element address, which the bands' deques keep stable. They are rebuilt
  // whole, so an element added after Prepare has no entry until the next one.
  columns_.clear();
  sourced_.clear();
  // A band left out of this list would have no entries, and the at() lookups of ElementText would
  // throw for its fields and sums.
  std::vector<const ReportBand*> bands = {&pageHeader_, &detail_, &summary_};
  for (const auto& g : groups_) {
    bands.push_back(&g->Header());
    bands.push_back(&g->Footer());
  }
  for (const ReportBand* band : bands)
    for (const ReportElement& e : band->Elements()) {
      if (e.Kind == ElementKind::Field || e.Kind == ElementKind::Sum)
        columns_[&e] = rows_.ColumnOf(e.FieldName);
      else if (e.Kind == ElementKind::SourceField)
        sourced_[&e] = e.Source->FieldByName(e.FieldName).GetValue();
    }
  ReportBands layout{&pageHeader_, {}, &detail_, &summary_};
  for (const auto& g : groups_) layout.Groups.push_back(g.get());
  pages_ = LayOutPages(rows_, layout, PageHeight());
  return PageCount();
}

std::string Report::ElementText(const ReportElement& e, const PlacedBand& band, int page) const {
  Value value;
  switch (e.Kind) {
    case ElementKind::Label:
      return e.Text;
    case ElementKind::Field:
      // Row is -1 for the page header and the summary of a report without rows; the value then
      // stays default-constructed.
      if (band.Row >= 0) value = rows_.At(band.Row, columns_.at(&e));
      break;
    case ElementKind::SourceField:
      value = sourced_.at(&e);
      break;
    case ElementKind::Sum:
      // First and Last come from the layout: a group footer for rows 3 to 7 sums those five, while
      // a page header spans only the row it stands for.
      value = rows_.Sum(columns_.at(&e), band.First, band.Last);
      break;
    case ElementKind::Computed:
      // Runs again for each Render, so the function must give the same value each time for preview
      // and print to agree.
      value = e.Compute(BandScope(rows_, band.Row, band.First, band.Last, page, preparedDate_));
      break;
    default:
      return {};
  }
  if (e.BlankWhenZero && IsZero(value)) return {};
  return FormatDisplay(value, e.Format, symbols_);
}

void Report::PaintBand(Canvas& canvas, const PlacedBand& band, int page) const {
  QPainter& painter = canvas.Painter;
  const double scale = canvas.Scale;
  // Top is measured from the printable area's corner: at 47.24 dots per millimetre, a box at y 5
  // in a band at 30 starts near dot 1654.
  auto toDevice = [&](const QRectF& box) {
    return QRectF(box.x() * scale, (band.Top + box.y()) * scale, box.width() * scale,
                  box.height() * scale);
  };
  for (const ReportElement& e : band.Band->Elements()) {
    const QRectF box = toDevice(e.Box);
    switch (e.Kind) {
      case ElementKind::Rule:
        painter.fillRect(box, Qt::black);
        break;
      case ElementKind::Frame: {
        painter.setPen(QPen(Qt::black, 0.25 * scale));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.setPen(Qt::black);
        canvas.UseFont(e.Style);
        const double line = QFontMetricsF(painter.font(), painter.device()).height();
        painter.drawText(QRectF(box.x(), box.y(), box.width(), line),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip,
                         QString::fromStdString(e.Text));
        break;
      }
      case ElementKind::Image: {
        if (e.Picture.isNull()) break;
        // A 400 x 200 picture in a box of 1000 x 1000 dots becomes 1000 x 500, placed at the top
        // left with the rest of the box empty.
        QSizeF size = QSizeF(e.Picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.topLeft(), size), e.Picture);
        break;
      }
      default: {
        const QString text = QString::fromStdString(ElementText(e, band, page));
        if (text.isEmpty()) break;
        // Must come before the text is measured: elidedText below uses the painter's current font.
        canvas.UseFont(e.Style);
        const int align = static_cast<int>(HorizontalOf(e.Style.Align) | Qt::AlignVCenter);
        // Texts of the data are cut to their box; captions and figures are drawn whole.
        const bool dataText =
            (e.Kind == ElementKind::Field && band.Row >= 0 &&
             rows_.At(band.Row, columns_.at(&e)).GetKind() == Value::Kind::String) ||
            (e.Kind == ElementKind::SourceField &&
             sourced_.at(&e).GetKind() == Value::Kind::String);
        if (dataText)
          painter.drawText(box, align | Qt::TextSingleLine,
                           QFontMetricsF(painter.font(), painter.device())
                               .elidedText(text, Qt::ElideRight, box.width()));
        else
          painter.drawText(box, align | Qt::TextSingleLine | Qt::TextDontClip, text);
        break;
      }
    }
  }
}

void Report::Render(QPagedPaintDevice& device) {
  // LayOutPages returns at least one page even without rows, so an empty list means there is no
  // successful Prepare to paint from.
  if (pages_.empty()) Prepare();
  device.setPageLayout(PageLayout());
  QPainter painter;
  if (!painter.begin(&device))
    throw EReportError("No se pudo iniciar la impresora: revise que esté conectada y disponible.");
  painter.setPen(Qt::black);
  Canvas canvas{painter, device.logicalDpiX() / 25.4, {}};
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    // The device starts on its first page; asking for one there too would print a blank sheet.
    if (p > 0) device.newPage();
    for (const PlacedBand& band : pages_[p].Bands)
      if (band.Band->Height() > 0) PaintBand(canvas, band, static_cast<int>(p) + 1);
  }
  painter.end();
}

void Report::ExportPdf(const std::string& path) {
  // Prepared before the file is opened, because WriteOnly empties an existing file: if Prepare
  // fails, the old PDF is still there.
  Prepare();
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) PdfNotWritten(path);
  {
    QPdfWriter writer(&file);
    writer.setTitle(QString::fromStdString(title_));
    writer.setCreator(QStringLiteral("ZORVEL"));
    // Render takes its scale from this resolution, the same 1200 dots per inch at which TextWidth
    // measures.
    writer.setResolution(1200);
    Render(writer);
  }
  // close() flushes what is still buffered, so a full disk may show only in the error() asked
  // after it.
  file.close();
  if (file.error() != QFileDevice::NoError) PdfNotWritten(path);
}

void Report::Preview(QWidget* parent) {
  Prepare();
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(PageLayout());
  // Render finds the pages ready and does not prepare again, so a print made from the preview
  // holds the rows shown in it.
  PreviewPrinter(
      printer, QString::fromStdString(title_), [this](QPrinter& p) { Render(p); }, parent);
}

}  // namespace platform
