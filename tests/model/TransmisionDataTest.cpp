// The transmission module against a real server on the sample installation: the project's
// repeaters and links as the imports write them and the transmission steps read them.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "client/model/TXData.h"

namespace {

class TransmisionDataTest : public test::ModelServerTest {};

TEST_F(TransmisionDataTest, RepeatersAndLinksOpenForTheProjectAndWriteBack) {
  client::TTXData& tx = *client::TXData;
  tx.AbrirRepetidoras(kProyecto);
  tx.AbrirEnlaces(kProyecto);
  EXPECT_EQ(tx.Repetidoras.RecordCount(),
            std::stoi(Valor("select count(*) from Repetidoras where idProyecto=900")));
  EXPECT_EQ(tx.Enlaces.RecordCount(),
            std::stoi(Valor("select count(*) from Enlaces where idProyecto=900")));
  // Links are found by their lower end.
  tx.Enlaces.SetIndexName("idNodoOrigen");
  tx.Enlaces.First();
  EXPECT_TRUE(tx.Enlaces.FindKey({std::string("CAP02")}));
  EXPECT_EQ(tx.Enlaces.FieldByName("idEnlace").AsInteger(), 1);
  tx.Enlaces.SetIndexName("idProyecto;idEnlace");

  tx.Repetidoras.Append();
  tx.Repetidoras.FieldByName("idProyecto").SetAsInteger(kProyecto);
  tx.Repetidoras.FieldByName("idRepetidora").SetAsString("ZZ001");
  tx.Repetidoras.FieldByName("idOperador").SetAsInteger(kOperador);
  tx.Repetidoras.FieldByName("idRed").SetAsInteger(kRed);
  tx.Repetidoras.FieldByName("TipoRepetidora").SetAsString("PASIVA");
  tx.Repetidoras.Post();
  tx.Repetidoras.ApplyUpdates();
  tx.CerrarRepetidoras();
  tx.CerrarEnlaces();
  EXPECT_FALSE(tx.Repetidoras.Active());
  EXPECT_EQ(Valor("select TipoRepetidora from Repetidoras where idRepetidora='ZZ001'"), "PASIVA");
  Ejecutar("delete from Repetidoras where idRepetidora='ZZ001'");
}

}  // namespace
