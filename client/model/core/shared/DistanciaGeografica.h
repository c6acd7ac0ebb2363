// Distances between exchanges from their coordinates: planar V&H coordinates, and latitudes and
// longitudes written as degrees, minutes and seconds, on a sphere of 69 miles (110.4 km) per
// degree of arc. Results are in kilometres (V&H: in the coordinates' own unit).
//
// Texts are UTF-8 and are read character by character ("°" is one character). Numbers inside
// them go through the lenient TextoANumero of the common routines, whose conversion error
// passes on. V&H coordinates are read with the decimal separator the caller gives (the user's
// locale's, in the data modules); degree texts take "." and "," alike.
#pragma once

#include <string_view>

namespace client {

// √(((V1 − V2)² + (H1 − H2)²) / 10) of four number texts written with the decimal separator.
long double DistanciaVH(std::string_view v1, std::string_view h1, std::string_view v2,
                        std::string_view h2, std::string_view separador);

// Decimal degrees of a degrees-minutes-seconds text ("74°30'15", "74 30 15", "-74 05 10"):
// digits, "-" and the decimal mark ("." or ",") make up the current part, any other character
// moves on to the next part (degrees, minutes, then seconds, which take the rest); the minutes
// end after two characters even without a separator. A "-" in any part makes the whole value
// negative: "-74 05 10" is −(74 + 5/60 + 10/3600). An empty text is 0.
long double TextoAGrados(std::string_view text);

// The great-circle distance in km of two points given in degrees; 0 when the arithmetic fails
// (the cosine of the arc outside −1 to 1).
long double DistanciaEsferica(long double lat1, long double lon1, long double lat2,
                              long double lon2);

// DistanciaEsferica of four degree texts taken as absolute values (every point in one
// quadrant); 0 when any of them is 0 or the two points are equal.
long double DistanciaGeografica(std::string_view lat1, std::string_view lon1, std::string_view lat2,
                                std::string_view lon2);

// The distance capped by the model's `DistanciaMaximaEntreCentrales` (no cap when it is 0 or
// below; TDefDataX reads NULL as 0).
long double LimitarDistancia(long double distancia, long double maximo);

}  // namespace client
