// The rights editor: the template read and written through the security service, and a dialog
// of two lists (users, groups) and, for the one selected, its rights and its groups.
#include "client/shell/RightsEditor.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "client/shell/DefDataX.h"
#include "client/shell/MainLEClient.h"
#include "common/ShowMessage.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "platform/security/Logon.h"
#include "platform/security/PasswordHash.h"
#include "platform/security/SecurityError.h"

namespace client {

// Edits a whole security template in memory and writes it back in one piece. The constructor reads
// it into plantilla_ through the query made here; the buttons and check boxes then change only
// that copy until Guardar sends it, so cancelling leaves the server untouched. Rows of the user
// and group lists match the template's vectors by index, so MostrarLista must refill the lists
// after a vector changes size. MostrarSeleccion turns the selected entry into check marks,
// DerechoCambiado and MiembroCambiado turn the marks back into data, and mostrando_ keeps the
// first from setting off the others.
std::unique_ptr<platform::ClientQuery> CrearPerfiles(platform::ClientConnectionPool& pool) {
  auto q = std::make_unique<platform::ClientQuery>();
  q->SetName("Perfiles");
  q->SetConnectionPool(&pool);
  q->SetQueryService("LE_seg_QUERY");
  q->SetQueryServiceVersion(kServiceVersion);
  q->SetSessionName("LESession");
  q->SetSQL("@perfiles");
  q->SetKeyFields("*");
  q->OnResolveError = [](platform::ClientQuery&, const platform::ResolveErrorInfo& e) {
    throw platform::EDatabaseError("Error: " + e.Message);
  };
  return q;
}

platform::SecurityTemplate LeerPlantilla(platform::ClientQuery& perfiles) {
  Reabrir(perfiles);
  // A missing row and an empty Data both give an empty template, to which the editor's constructor
  // then adds the administrator. A blob that cannot be parsed throws instead, so it is not
  // mistaken for a new template.
  if (!perfiles.Locate("ID", {platform::Value(1)})) return {};
  const std::string blob = perfiles.FieldByName("Data").AsString();
  if (blob.empty()) return {};
  return platform::ParseTemplate(blob);
}

void GuardarPlantilla(platform::ClientQuery& perfiles,
                      const platform::SecurityTemplate& plantilla) {
  // Serialized before the query is touched, so a failure here leaves the dataset as it was.
  const std::string blob = platform::SerializeTemplate(plantilla);
  Reabrir(perfiles);
  if (perfiles.IsEmpty()) {
    perfiles.Append();
    perfiles.FieldByName("ID").SetAsInteger(1);
  } else {
    perfiles.First();
    perfiles.Edit();
  }
  perfiles.FieldByName("Data").SetValue(platform::Value(blob));
  perfiles.Post();
  // Post only completes the row in the client's dataset; this call sends it. A refusal reaches
  // OnResolveError, whose exception passes through here to the caller.
  perfiles.ApplyUpdates();
}

void FijarContrasena(platform::SecurityTemplate& plantilla, const std::string& usuario,
                     const std::string& password) {
  const std::string hash = platform::HashPassword(password);
  for (platform::TemplateUser& u : plantilla.Users) {
    if (platform::SameName(u.Name, usuario)) {
      // An existing user keeps its rights and groups; only the hash is replaced.
      u.PasswordHash = hash;
      return;
    }
  }
  // A new user starts with no rights and no groups.
  plantilla.Users.push_back({usuario, hash, {}, {}});
}

namespace {

QString TextoAccion(const TAccionSegura& a) {
  // The ampersand marks a shortcut key in a caption and is dropped here: id 7 with "&Abrir" gives
  // "7 - Abrir".
  return QString::number(a.SecurityId) + " - " + QString::fromUtf8(a.Caption).remove('&').trimmed();
}

}  // namespace

// The class declares perfiles_ before plantilla_, and members are initialized in that order, so
// the query exists when LeerPlantilla uses it. Swapping the two declarations would read through a
// null pointer.
TRightsEditor::TRightsEditor(platform::ClientConnectionPool& pool, QWidget* parent)
    : QDialog(parent),
      perfiles_(CrearPerfiles(pool)),
      plantilla_(LeerPlantilla(*perfiles_)),
      usuarios_(new QListWidget(this)),
      grupos_(new QListWidget(this)),
      derechos_(new QListWidget(this)),
      miembros_(new QListWidget(this)) {
  setWindowTitle(QStringLiteral("Derechos de Usuarios"));
  // A first template starts with the administrator, whose password is empty until set.
  if (plantilla_.FindUser(platform::kAdministratorName) == nullptr)
    FijarContrasena(plantilla_, std::string(platform::kAdministratorName), "");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Usuarios:"), this), 0, 0);
  grid->addWidget(usuarios_, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Grupos:"), this), 2, 0);
  grid->addWidget(grupos_, 3, 0);
  grid->addWidget(new QLabel(QStringLiteral("Derechos:"), this), 0, 1);
  grid->addWidget(derechos_, 1, 1, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Grupos del usuario:"), this), 0, 2);
  grid->addWidget(miembros_, 1, 2, 3, 1);
  for (const TAccionSegura& a : kAccionesSeguras) {
    auto* item = new QListWidgetItem(TextoAccion(a), derechos_);
    // The id travels with the item, so MostrarSeleccion and DerechoCambiado need not read it back
    // out of the text.
    item->setData(Qt::UserRole, a.SecurityId);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // The rights list is as wide as its longest caption, beside its scroll bar.
  derechos_->setMinimumWidth(derechos_->sizeHintForColumn(0) + 2 * derechos_->frameWidth() +
                             derechos_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* agregarUsuario =
      buttons->addButton(QStringLiteral("Agregar &Usuario..."), QDialogButtonBox::ActionRole);
  QPushButton* contrasena =
      buttons->addButton(QStringLiteral("&Contraseña..."), QDialogButtonBox::ActionRole);
  QPushButton* agregarGrupo =
      buttons->addButton(QStringLiteral("Agregar &Grupo..."), QDialogButtonBox::ActionRole);
  QPushButton* eliminar =
      buttons->addButton(QStringLiteral("&Eliminar"), QDialogButtonBox::ActionRole);
  buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  grid->addWidget(buttons, 4, 0, 1, 3);

  connect(agregarUsuario, &QPushButton::clicked, this, [this] {
    const QString nombre = QInputDialog::getText(this, windowTitle(), QStringLiteral("Usuario:"));
    if (nombre.trimmed().isEmpty()) return;
    const QString clave = QInputDialog::getText(this, windowTitle(), QStringLiteral("Contraseña:"),
                                                QLineEdit::Password);
    AgregarUsuario(nombre.trimmed().toStdString(), clave.toStdString());
  });
  connect(contrasena, &QPushButton::clicked, this, [this] {
    const int row = usuarios_->currentRow();
    if (row < 0) return;
    bool ok = false;
    const QString clave = QInputDialog::getText(this, windowTitle(), QStringLiteral("Contraseña:"),
                                                QLineEdit::Password, {}, &ok);
    // The flag tells a cancelled prompt, which changes nothing, from an empty password that was
    // confirmed.
    if (ok)
      FijarContrasena(plantilla_, plantilla_.Users[static_cast<std::size_t>(row)].Name,
                      clave.toStdString());
  });
  connect(agregarGrupo, &QPushButton::clicked, this, [this] {
    const QString nombre = QInputDialog::getText(this, windowTitle(), QStringLiteral("Grupo:"));
    if (!nombre.trimmed().isEmpty()) AgregarGrupo(nombre.trimmed().toStdString());
  });
  connect(eliminar, &QPushButton::clicked, this, &TRightsEditor::Eliminar);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Aceptar closes the dialog only through Guardar. When the write throws, the message is shown
    // and the dialog stays open with its changes, ready for another try.
    try {
      Guardar();
    } catch (const std::exception& e) {
      common::ShowMessage(e.what());
    }
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(usuarios_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (mostrando_ || row < 0) return;
    // A user and a group are not selected together. Clearing the other list emits its
    // currentRowChanged with -1, which that handler drops at its row test, so the two handlers do
    // not call each other back and forth.
    grupos_->setCurrentRow(-1);
    MostrarSeleccion();
  });
  connect(grupos_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (mostrando_ || row < 0) return;
    usuarios_->setCurrentRow(-1);
    MostrarSeleccion();
  });
  // itemChanged also fires when code sets a check mark, hence the mostrando_ test that opens both
  // handlers.
  connect(derechos_, &QListWidget::itemChanged, this, [this] { DerechoCambiado(); });
  connect(miembros_, &QListWidget::itemChanged, this, [this] { MiembroCambiado(); });
  MostrarLista();
}

TRightsEditor::~TRightsEditor() = default;

// Refilling drops the selection, so the closing MostrarSeleccion unchecks and disables the rights
// until a row is picked. That call sets mostrando_ and resets it to false itself, so it has to
// come after the lists are filled.
void TRightsEditor::MostrarLista() {
  mostrando_ = true;
  usuarios_->clear();
  for (const platform::TemplateUser& u : plantilla_.Users)
    usuarios_->addItem(QString::fromStdString(u.Name));
  grupos_->clear();
  for (const platform::TemplateGroup& g : plantilla_.Groups)
    grupos_->addItem(QString::fromStdString(g.Name));
  mostrando_ = false;
  MostrarSeleccion();
}

// A current user wins; a group counts only when no user is current, and null means no selection.
// The pointer leads into a vector of the template and may dangle once users or groups are added or
// removed, so use it at once and do not store it.
platform::RightList* TRightsEditor::DerechosSeleccionados() {
  const int user = usuarios_->currentRow();
  if (user >= 0 && user < static_cast<int>(plantilla_.Users.size()))
    return &plantilla_.Users[static_cast<std::size_t>(user)].Rights;
  const int group = grupos_->currentRow();
  if (group >= 0 && group < static_cast<int>(plantilla_.Groups.size()))
    return &plantilla_.Groups[static_cast<std::size_t>(group)].Rights;
  return nullptr;
}

void TRightsEditor::MostrarSeleccion() {
  mostrando_ = true;
  const platform::RightList* rights = DerechosSeleccionados();
  derechos_->setEnabled(rights != nullptr);
  for (int i = 0; i < derechos_->count(); ++i) {
    QListWidgetItem* item = derechos_->item(i);
    const auto id = static_cast<std::uint16_t>(item->data(Qt::UserRole).toInt());
    // binary_search needs the ids in ascending order. DerechoCambiado stores them in the order of
    // derechos_, which is that of kAccionesSeguras, so that table has to stay sorted by
    // SecurityId.
    const bool held = rights != nullptr && std::binary_search(rights->begin(), rights->end(), id);
    item->setCheckState(held ? Qt::Checked : Qt::Unchecked);
  }
  miembros_->clear();
  const int user = usuarios_->currentRow();
  // Only users have memberships; with a group or nothing selected this list stays empty.
  if (user >= 0 && user < static_cast<int>(plantilla_.Users.size())) {
    const platform::TemplateUser& u = plantilla_.Users[static_cast<std::size_t>(user)];
    for (const platform::TemplateGroup& g : plantilla_.Groups) {
      auto* item = new QListWidgetItem(QString::fromStdString(g.Name), miembros_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      const bool member = std::any_of(u.Groups.begin(), u.Groups.end(), [&](const std::string& n) {
        return platform::SameName(n, g.Name);
      });
      item->setCheckState(member ? Qt::Checked : Qt::Unchecked);
    }
  }
  mostrando_ = false;
}

void TRightsEditor::DerechoCambiado() {
  if (mostrando_) return;
  platform::RightList* rights = DerechosSeleccionados();
  if (rights == nullptr) return;
  // The list is rebuilt from all the check marks instead of being patched: with 3 and 8 held,
  // unchecking 3 leaves just 8.
  rights->clear();
  for (int i = 0; i < derechos_->count(); ++i) {
    if (derechos_->item(i)->checkState() == Qt::Checked)
      rights->push_back(static_cast<std::uint16_t>(derechos_->item(i)->data(Qt::UserRole).toInt()));
  }
}

void TRightsEditor::MiembroCambiado() {
  if (mostrando_) return;
  const int user = usuarios_->currentRow();
  if (user < 0 || user >= static_cast<int>(plantilla_.Users.size())) return;
  std::vector<std::string>& groups = plantilla_.Users[static_cast<std::size_t>(user)].Groups;
  // Rebuilt in the same way. The item's text is the group's name as the template spells it, and
  // that name is the only link between user and group.
  groups.clear();
  for (int i = 0; i < miembros_->count(); ++i) {
    if (miembros_->item(i)->checkState() == Qt::Checked)
      groups.push_back(miembros_->item(i)->text().toStdString());
  }
}

// A name already in the template is not added twice: its password is changed and its rights stay.
void TRightsEditor::AgregarUsuario(const std::string& nombre, const std::string& password) {
  FijarContrasena(plantilla_, nombre, password);
  MostrarLista();
}

void TRightsEditor::AgregarGrupo(const std::string& nombre) {
  for (const platform::TemplateGroup& g : plantilla_.Groups) {
    // A name already taken is ignored without a message, and the selection stays where it was.
    if (platform::SameName(g.Name, nombre)) return;
  }
  plantilla_.Groups.push_back({nombre, {}});
  MostrarLista();
}

void TRightsEditor::Eliminar() {
  const int user = usuarios_->currentRow();
  if (user >= 0 && user < static_cast<int>(plantilla_.Users.size())) {
    if (platform::SameName(plantilla_.Users[static_cast<std::size_t>(user)].Name,
                           platform::kAdministratorName)) {
      return;
    }
    plantilla_.Users.erase(plantilla_.Users.begin() + user);
  } else {
    const int group = grupos_->currentRow();
    if (group < 0 || group >= static_cast<int>(plantilla_.Groups.size())) return;
    // Copied, because the erase below destroys or overwrites the string in the vector while the
    // name is still needed.
    const std::string name = plantilla_.Groups[static_cast<std::size_t>(group)].Name;
    plantilla_.Groups.erase(plantilla_.Groups.begin() + group);
    for (platform::TemplateUser& u : plantilla_.Users) {
      // Users refer to groups by name, so a name left behind would make them members again as soon
      // as a new group took it.
      std::erase_if(u.Groups, [&](const std::string& n) { return platform::SameName(n, name); });
    }
  }
  MostrarLista();
}

void TRightsEditor::Guardar() {
  GuardarPlantilla(*perfiles_, plantilla_);
  accept();
}

}  // namespace client
