// The published queries and resolvers of the server's services (see NamedQueries.h).
#include "server/NamedQueries.h"

#include "engine/base/CaseMap.h"

namespace server {

namespace {

using platform::FieldType;

// Builds the fixed lists of queries and resolvers that the services look up by name. Small helpers
// shorten the entries, one Make function fills each catalog, and the catalog functions at the end
// build theirs on first use and then hand out the same constant object. Queries refer to resolvers
// by name only, so a name must be spelled alike in both lists, apart from case. FindQuery and
// FindResolver return pointers into the catalog's own vectors, which therefore must not change
// once published.
bool SameName(std::string_view a, std::string_view b) {
  return engine::UpperText(std::string(a)) == engine::UpperText(std::string(b));
}

NamedQuery Q(std::string name, std::vector<std::string> lines,
             std::vector<QueryParamDecl> params = {}, std::string table = {}, std::string keys = {},
             std::string resolver = {}) {
  // Whatever the caller leaves out stays empty: qryOperadores, for instance, has no parameters,
  // table, keys or resolver. Members that Q does not take, such as Cached, Fields and Refusal, are
  // set afterwards by the Make functions.
  NamedQuery q;
  q.Name = std::move(name);
  q.Lines = std::move(lines);
  q.Params = std::move(params);
  q.TableName = std::move(table);
  q.KeyFields = std::move(keys);
  q.Resolver = std::move(resolver);
  return q;
}

QueryParamDecl Text(std::string name) {
  // The last member is left empty here; qrySaldoCuenta shows it filled, with texts such as "1998".
  return {std::move(name), FieldType::String, {}};
}
QueryParamDecl Small(std::string name) {
  return {std::move(name), FieldType::Smallint, {}};
}

// Gives a resolver with its default flags. Those that need others are changed after they are made.
ResolverSettings R(std::string name) {
  ResolverSettings r;
  r.Name = std::move(name);
  return r;
}

// Keys of several fields are written as one text parted by semicolons, as in "idOperador;idRed". A
// parameter is declared once even where the text uses it twice, as BuscarPrecio does with idItem
// and idMoneda. The adjustments below find their entries by name, so they must come after the list
// is filled.
ServiceCatalog MakeDef() {
  ServiceCatalog c;
  c.DefaultResolver = "rvQUENTOresolver";
  // Operadores writes the operators by their key (the table it names is the operators', not
  // the periods').
  c.Queries = {
      Q("Operadores", {"Select * from Operadores", "ORDER BY idOperador"}, {}, "Operadores",
        "idOperador", "rvOperadores"),
      Q("Proyectos", {"Select * from Proyectos"}, {}, "Proyectos", "idProyecto", "rvOperadores"),
      Q("Redes", {"Select * from Redes"}, {}, "redes", "idOperador;idRed", "rvRedes"),
      Q("RedesDet", {"Select * from RedesDet"}, {}, "RedesDet", "idOperador;idRed;idLocalidad",
        "rvRedesDet"),
      Q("Entidad", {"Select * from Entidad"}, {}, "Entidad", "idEntidad", "rvEntidad"),
      Q("qryAccesos", {"select * from accesos", "order by Tabla"}, {}, "Accesos", "Tabla"),
      Q("BuscarPrecio",
        {"select idItem, idMoneda, escala, Precio, PrecioAnterior", "from Precios",
         "where idItem=:idItem and idMoneda=:idMoneda", "and escala IN (select min(escala)",
         "from Precios", "where idItem=:idItem", "and idMoneda=:idMoneda", "and Escala>=:Escala)"},
        {Text("idItem"), Small("idMoneda"), {"Escala", FieldType::Float, {}}}),
      Q("qryTiposID", {"select * from TiposID", "order by TipoID"}, {}, "TiposID", "TipoID"),
      // The user-table rights are written to their own table by their own key.
      Q("qryUsuariosTablas", {"select * from UsuariosTablas", "order by Usuario,tabla"}, {},
        "UsuariosTablas", "Usuario;Tabla"),
      // Tabla names a table: a text parameter.
      Q("UsuariosTablas",
        {"select * from UsuariosTablas", "where", "Usuario=:Usuario", "and", "Tabla=:Tabla"},
        {Text("Usuario"), Text("Tabla")}, "UsuariosTablas", "Usuario;Tabla", "rvUsuariosTablas"),
      Q("qryOperadores", {"Select * from Operadores"}),
      Q("ExisteOperador",
        {"select idOperador, count(idOperador) AS Kont ", "from Operadores",
         "where idOperador=:idOperador ", "group by idOperador"},
        {Small("idOperador")}),
      Q("qryTabla1", {"select * from tabla1"}),
      Q("Ciudades", {"select * from ciudades", "where", "codciudad=:CodCiudad"},
        {Text("CodCiudad")}, "ciudades", "CodCiudad", "rvCiudades"),
      Q("qryCiudades",
        {"Select c.CodCiudad, c.NombreCiudad,", "c.CodDep, d.NombreDep", "from Ciudades c",
         "left outer join departamentos d on (d.codDep=c.codDep)", "order by CodCiudad"}),
      Q("ExisteCiudad",
        {"select codciudad, count(codciudad) AS Kont ", "from ciudades",
         "where codciudad=:codciudad", "group by codciudad"},
        {Text("codciudad")}),
      Q("Localizaciones",
        {"Select * from localizaciones", "where", "CodLocalizacion=:CodLocalizacion"},
        {Small("CodLocalizacion")}, "localizaciones", "CodLocalizacion", "rvLocalizaciones"),
      Q("qryLocalizaciones", {"Select * from Localizaciones", "order by CodLocalizacion"}),
      Q("ExisteLoc",
        {"select CodLocalizacion, count(CodLocalizacion) AS Kont ", "from Localizaciones",
         "where CodLocalizacion=:CodLocalizacion", "group by CodLocalizacion"},
        {Small("CodLocalizacion")}),
      Q("Centros", {"Select * from Centros", "Where", "CodCentro=:CodCentro"}, {Text("CodCentro")},
        "Centros", "CodCentro", "rvCentros"),
      Q("qryCentros", {"Select * from centros", "order by CodCentro"}),
      Q("ExisteCentro",
        {"select CodCentro, count(CodCentro) AS Kont ", "from Centros",
         "where CodCentro=:CodCentro", "group by CodCentro"},
        {Text("CodCentro")}),
      Q("Departamentos", {"select * from Departamentos", "where", "codDep=:CodDep"},
        {Text("CodDep")}, "Departamentos", "CodDep", "rvDepartamentos"),
      Q("qryDepartamentos", {"select * from Departamentos", "order by CodDep"}),
      Q("ExisteDep",
        {"select CodDep, count(CodDep) AS Kont ", "from Departamentos", "where CodDep=:CodDep",
         "group by CodDep"},
        {Text("CodDep")}),
      Q("Paises", {"select * from paises", "where CodPais=:CodPais"}, {Small("CodPais")}, "Paises",
        "CodPais", "rvPaises"),
      Q("qryPaises", {"select * from paises", "order by codPais"}),
      Q("ExistePais",
        {"select CodPais, count(CodPais) AS Kont ", "from Paises", "where CodPais=:CodPais",
         "group by CodPais"},
        {Small("CodPais")}),
      Q("Reportes", {"select * from reportes", "where CodFormato=:CodFormato"},
        {Small("CodFormato")}, "Reportes", "Nombre", "rvReportes"),
      Q("TestNov", {"select * from TestNov"}, {}, "TestNov", "Code;ID", "rvTestNov"),
      Q("TestDebCred", {"select * from TestDebCred", "where", "Code=:Code"}, {Text("Code")},
        "TestDebCred", "Code", "rvTestDebCred"),
  };
  // Iterates by reference so that the changes land in the catalog and not in a copy. The names are
  // compared exactly here, so renaming a query above without its test below would silently drop
  // its settings.
  for (NamedQuery& q : c.Queries) {
    if (q.Name == "qryTabla1") q.Cached = true;
    if (q.Name == "Proyectos") {
      // These entries must follow the table's columns by name. Only the String fields give a
      // length, 50 and 10 here; the others give 0.
      q.Fields = {{"IdProyecto", FieldType::Integer, 0, true},
                  {"Nombre", FieldType::String, 50, false},
                  {"Fecha", FieldType::Date, 0, true},
                  {"IdOperador", FieldType::Integer, 0, true},
                  {"idRed", FieldType::Integer, 0, false},
                  {"Observaciones", FieldType::Memo, 0, false},
                  {"Estado", FieldType::Smallint, 0, false},
                  {"IdMoneda", FieldType::Smallint, 0, false},
                  {"IdUsuario", FieldType::String, 10, true},
                  {"CalculadoEn", FieldType::Date, 0, false},
                  {"PorcProgreso", FieldType::Smallint, 0, false}};
    }
    if (q.Name == "Entidad") {
      q.Fields = {{"idEntidad", FieldType::Smallint, 0, true},
                  {"Nombre", FieldType::String, 100, false}};
    }
  }
  // Each resolver a query names must be in this list, as must the default one. FindResolver gives
  // null for a name that is absent, and rvTestNovInsert uses its result without a test.
  for (const char* name :
       {"rvQUENTOresolver", "rvOperadores", "rvProyectos", "rvRedes", "rvRedesDet", "rvEntidad",
        "rvUsuariosTablas", "rvCiudades", "rvLocalizaciones", "rvCentros", "rvDepartamentos",
        "rvPaises", "rvReportes", "rvTestNov", "rvTestDebCred"}) {
    c.Resolvers.push_back(R(name));
  }
  // Runs after the list is complete, since it changes entries already stored. Resolvers not named
  // here keep their defaults.
  for (ResolverSettings& r : c.Resolvers) {
    if (r.Name == "rvDepartamentos") r.UpdateInsertAutoIncFields = true;
    // This resolver also governs the total that rvTestNovInsert writes, not just changes a client
    // sends through TestDebCred.
    if (r.Name == "rvTestDebCred") r.AllOrNothing = true;
  }
  return c;
}

// One query and one resolver, which is both the default and the one Perfiles names, so either
// route leads to the same settings.
ServiceCatalog MakeSecurity() {
  ServiceCatalog c;
  c.DefaultResolver = "Resolver1";
  c.Queries = {Q("Perfiles", {"select * from perfiles"}, {}, "perfiles", "ID", "Resolver1")};
  ResolverSettings r = R("Resolver1");
  r.AllOrNothing = true;
  r.UpdateInsertAutoIncFields = true;
  // The list takes a copy of r, so its flags have to be set before this line.
  c.Resolvers = {r};
  return c;
}

ServiceCatalog MakeReport() {
  // The report queries run on a session no pool of the server provides, and two of them need
  // what this engine lacks (a script of temporary tables, a stored procedure): they answer with
  // the reason instead of running.
  const std::string noSession =
      "La consulta %s no se puede ejecutar: el servicio de informes no tiene base de datos en este "
      "servidor.";
  ServiceCatalog c;
  // The balances script (temporary tables over balcuentas joined with Cuentas) is not kept:
  // the query never runs here.
  NamedQuery saldos =
      Q("qrySaldos", {},
        {Small("TipoValor"), Small("TipoValorAdic"), Small("Ano"), Small("Mes"), Small("Periodo")});
  // The statement text is kept although the refusal set below applies to this query too.
  NamedQuery samples = Q("qrySamples", {"select name, fare from samples where code=:cod"},
                         {{"cod", FieldType::Integer, {}}});
  NamedQuery saldoCuenta =
      Q("qrySaldoCuenta", {"exec hallar_saldo_cuenta :acum, :ano,:mes,:per,:tp,:tp2, :CodCuenta"},
        {{"acum", FieldType::Unknown, {}},
         {"ano", FieldType::Unknown, "1998"},
         {"mes", FieldType::Unknown, "3"},
         {"per", FieldType::Unknown, "1"},
         {"tp", FieldType::Unknown, "1"},
         {"tp2", FieldType::Unknown, "2"},
         {"CodCuenta", FieldType::Unknown, {}}});
  c.Queries = {saldos, samples, saldoCuenta};
  // Covers the whole list, so a query added to this catalog is refused as well unless the loop is
  // changed.
  for (NamedQuery& q : c.Queries) {
    std::string text = noSession;
    // Each query fills its own copy of the message, as the placeholder is gone once replaced:
    // qrySamples gives "La consulta qrySamples no se puede ejecutar". The message must keep its
    // "%s", because replace throws when find comes back with no position.
    text.replace(text.find("%s"), 2, q.Name);
    q.Refusal = text;
  }
  return c;
}

}  // namespace

// Joins the lines with a line break, which also keeps words apart: "where" followed by
// "Usuario=:Usuario" needs no trailing space. The text is built anew at each call, and a query
// without lines, such as qrySaldos, gives an empty one.
std::string NamedQuery::Sql() const {
  std::string text;
  for (const std::string& line : Lines) {
    // Tests the text so far and not the line's position, so the result never starts with a break.
    if (!text.empty()) text += "\n";
    text += line;
  }
  return text;
}

// Walks the list in order and ignores case, so "perfiles" finds Perfiles. Two names that differ
// only in case would make the later one unreachable. An unknown name gives null, which callers
// must expect when the name comes from outside.
const NamedQuery* ServiceCatalog::FindQuery(std::string_view name) const {
  for (const NamedQuery& q : Queries) {
    if (SameName(q.Name, name)) return &q;
  }
  return nullptr;
}

// Same rules as FindQuery: case ignored, first match, null when absent. The pointer is good for as
// long as the catalog is.
const ResolverSettings* ServiceCatalog::FindResolver(std::string_view name) const {
  for (const ResolverSettings& r : Resolvers) {
    if (SameName(r.Name, name)) return &r;
  }
  return nullptr;
}

const ServiceCatalog& DefCatalog() {
  // A local static is built once, at the first call, even when several threads arrive together.
  // The services can therefore keep the reference they get in their constructors.
  static const ServiceCatalog catalog = MakeDef();
  return catalog;
}

const ServiceCatalog& SecurityCatalog() {
  // A catalog of its own, so a look-up made for the security service cannot reach a query of Def.
  static const ServiceCatalog catalog = MakeSecurity();
  return catalog;
}

const ServiceCatalog& ReportCatalog() {
  // Every entry here carries a Refusal, so whoever runs a query from this catalog has to look at
  // that text first.
  static const ServiceCatalog catalog = MakeReport();
  return catalog;
}

}  // namespace server
