// The table password of the model's tables. The installation builder encrypts every table of
// `Def`, `Acceso` and `Perfiles` with it; the server adds it to both of its engine sessions so
// that those tables open without a prompt. `Entidad` and the local store `Sec` are not
// encrypted (the catalogue and both programs open them through sessions without it).
#pragma once

namespace common {

// Ten digits, fixed for every installation: an installation built by one version of the
// builder must open in every later server.
inline constexpr char kTablePassword[] = "4817305926";

}  // namespace common
