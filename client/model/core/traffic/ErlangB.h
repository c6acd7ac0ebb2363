// The Erlang-B routines that dimension trunk groups: the blocking probability of a group, the
// circuits that carry a traffic at a loss target, and the equivalent-random (Wilkinson) circuits of
// a group that receives overflow traffic. Stateless; all arithmetic in extended precision.
// Traffic is in erlangs, losses are probabilities (0 to 1).
//
// Failures raise ECalculo: a traffic above the 2000-erlang limit (kMsgLimiteErlang), a loss
// target of 0 or less when there is traffic to carry (the search would never end), and a zero
// mean or a degenerate equivalent group in the Wilkinson method (no infinity or NaN goes on).
#pragma once

namespace client {

// The text of the limit (it begins with a blank).
inline constexpr const char* kMsgLimiteErlang = " no calcula para tráfico mayor a 2000 erl";
inline constexpr const char* kMsgPerdidaNoPositiva =
    "La pérdida objetivo debe ser mayor que 0 para dimensionar circuitos.";

// Blocking probability of n circuits offered a erlangs (1 when n <= 0).
long double ErlangB(int n, long double a);

// The smallest number of circuits whose blocking for a erlangs is not above the loss target b:
// 0 when a <= 0 or b >= 1.
int CircuitosParaPerdida(long double a, long double b);

// Circuits of a final group by the equivalent-random method with Rapp's approximation: m and v
// are the mean and variance of the traffic offered to the group, z the first-choice traffic whose
// overflow reaches it, b the loss target on z. Never below 0.
int CircuitosWilkinson(const long double& b, long double m, long double v, long double z);

}  // namespace client
