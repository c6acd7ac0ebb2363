// The case maps of language 0: the plain Windows-1252 byte order with the upper- and lower-case
// conversions of locale 1033.
//
// Upper case: a-z to A-Z; E0-FE to C0-DE except F7; 9A to 8A, 9C to 8C, 9E to 8E, FF to 9F.
// DF and B5 have no upper-case letter of their own and stay. Lower case is the inverse.
#pragma once

#include <string>
#include <string_view>

namespace engine {

unsigned char UpperChar(unsigned char c);
unsigned char LowerChar(unsigned char c);
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);
// Whether A and B are the same text in upper case (UpperText(A) == UpperText(B)), without
// building either.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace engine
