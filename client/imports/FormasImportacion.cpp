#include "client/imports/FormasImportacion.h"

#include <QCoreApplication>
#include <functional>
#include <string>

#include "client/imports/FormatosBucles.h"
#include "client/imports/FormatosTipificacion.h"
#include "client/imports/ProcImpForm.h"
#include "client/model/PEData.h"
#include "client/shell/DefDataX.h"
#include "common/SecData.h"

namespace client {

namespace {

// The program's folder, where the log files go.
std::string CarpetaPrograma() {
  if (common::SecData != nullptr && !common::SecData->DirPrograma.empty())
    return common::SecData->DirPrograma;
  return QCoreApplication::applicationDirPath().toStdString();
}

void Mostrar(const std::function<TFormatoImportacion()>& formato) {
  TProcImpForm form(formato(), *DefDataX, CarpetaPrograma(), MainForm);
  form.exec();
}

}  // namespace

void RegistrarFormasImportacion(TMainForm::Settings& settings) {
  settings.Forms[5] = [] { Mostrar([] { return FormatoPELE1(*PEData); }); };
  settings.Forms[10] = [] { Mostrar([] { return FormatoPELE2(*PEData); }); };
  settings.Forms[11] = [] { Mostrar([] { return FormatoPELE3(*PEData); }); };
  settings.Forms[12] = [] { Mostrar([] { return FormatoPELE4(*PEData); }); };
  settings.Forms[13] = [] { Mostrar([] { return FormatoPELE5(*PEData, *DefDataX); }); };
  settings.Forms[14] = [] { Mostrar([] { return FormatoPELE6(*PEData); }); };
}

}  // namespace client
