#pragma once

// A whole text at once through one of the streaming converters of Translit.h, for the
// functions that convert a text in memory.

#include <cstddef>
#include <string>
#include <string_view>

#include "translit/Translit.h"

namespace acip::translit {

// What Converter writes of text, with out's room reserved for reserve bytes first.
template <class Converter>
std::string WholeText(std::string_view text, const WarningSink& warn, std::size_t reserve)
{
    Converter converter(warn);
    std::string out;
    out.reserve(reserve);
    converter.Feed(text, out);
    converter.Finish(out);
    return out;
}

}  // namespace acip::translit
