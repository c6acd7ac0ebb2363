// Driving a catalogue editor the way a person does: typing into its boxes, reading its list.
#pragma once

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/ui/DBEdit.h"

namespace editors_test {

// Replaces the box's text by typing (an empty text: the box is cleared with Delete).
inline void Type(platform::DBEdit* edit, const std::string& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.empty()) {
    QTest::keyClick(edit, Qt::Key_Delete);
  } else {
    QTest::keyClicks(edit, QString::fromStdString(text));
  }
}

// Moves the focus to another control, so that the box left runs its checks.
inline void Leave(QWidget* to) {
  to->setFocus();
  QApplication::processEvents();
}

// The rows of an open dataset as the given fields' texts joined by "|", in its order.
inline std::vector<std::string> Rows(platform::DataSet& ds,
                                     const std::vector<const char*>& fields) {
  std::vector<std::string> rows;
  if (!ds.Active()) return rows;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i)
      row += (i ? "|" : "") + ds.FieldByName(fields[i]).AsString();
    rows.push_back(row);
  }
  return rows;
}

// The text of a PDF file as pdftotext reads it (an independent reader of what was printed).
inline std::string PdfText(const std::string& pdf) {
  std::string text;
  FILE* out = popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r");
  if (out == nullptr) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  pclose(out);
  return text;
}

}  // namespace editors_test
