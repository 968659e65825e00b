#pragma once
#include <string>

// Text helpers on 8-bit texts. Only the space character (32) counts as blank.

std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
std::string TrimBlanks(const std::string& text);

// Every byte through tolower (ASCII only, whatever the locale), in place.
void ToLowerCase(std::string& text);

// The lower-cased text after the last '.' at index 1 or later; empty when
// there is none.
std::string GetFileExtension(const std::string& path);

// Equal without regard to ASCII case.
bool EqualsNoCase(const std::string& a, const std::string& b);

// The value of one hexadecimal digit of either case; -1 for any other byte.
int HexDigitValue(char c);

// Appends '%' and the byte as two upper-case hexadecimal digits.
void AppendPercentHex(std::string& out, unsigned char byte);

// Digits and ASCII letters stay; a space becomes '+' when spaceAsPlus is set;
// every other byte becomes %XX (upper-case hexadecimal).
std::string UrlEncode(const std::string& text, bool spaceAsPlus);
