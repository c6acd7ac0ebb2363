// The distribution boxes and strips at the ends of the direct and secondary networks, as a pure
// core: their ledger rows ("CAJST", subcomponent "02" direct, "03" secondary, capacity = the
// element's pairs, priced at that scale, totals rounded to 2), the pair counts of the pole- and
// wall-mounted boxes on the exchanges' InfoPE rows, and the split of each exchange's box
// subscribers into direct and secondary, and each into pole and wall subscribers.
//
// Two passes over the elements, direct ones first, skipping those without elements:
// - a strip (a destination type other than "C" and "CP") is charged as its trimmed item;
// - boxes are split by the row's aerial percentages (poles 100 when both are 0 or empty):
//   m = Round(elements x poles / 100) on poles (halves to even: 5 at 50 % gives 2), the rest on
//   walls; pole boxes are charged as item + "-EN-POSTE", wall boxes as item + "-MURAL"
//   ("CAJA-PROT-MURAL" is charged as "CAJA-MURAL"); their pairs add to the exchange's totals.
// An item that is blank or only zeros gets no ledger row; an element whose exchange has no row
// adds to no row. Then each exchange's subscribers of boxes A are split by its pairs of boxes D
// (direct) and S (secondary): c = Ceil(A x D / (D + S)) direct, b = A - c secondary; the wall
// subscribers of each are Ceil(their subscribers x wall pairs / pairs), the rest on poles (a
// network without pairs keeps its wall subscribers and has the rest on poles). This last pass
// looks up each row's Espec row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/model/core/outside_plant/CosteoPE.h"

namespace client {

// A row of infoCAJAS (empty numbers as 0, empty texts as "").
struct TCajaPE {
  std::string IdCentral;
  std::string tipoRed;
  std::string TipoElementoDest;
  std::string idItem;
  std::int64_t capacidad = 0;
  std::int64_t CantidadTotal = 0;
  double PorcRedAereaPostes = 0;
  double PorcRedAereaMural = 0;
};

std::vector<TFilaELEM> CosteoCajasStrips(std::vector<TFilaPE>& filas,
                                         const std::vector<TCajaPE>& cajas, TCatalogoPE& catalogo);

}  // namespace client
