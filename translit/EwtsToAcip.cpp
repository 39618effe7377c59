#include "translit/Translit.h"
#include "translit/WholeText.h"

namespace acip::translit {

EwtsToAcip::EwtsToAcip(const WarningSink& warn)
    : ewts_(warn), unicode_([warn](std::uint64_t, std::string_view what) {
          if (warn) warn(kNoOffset, what);
      })
{
}

void EwtsToAcip::Feed(std::string_view chunk, std::string& out)
{
    between_.clear();
    ewts_.Feed(chunk, between_);
    unicode_.Feed(between_, out);
}

void EwtsToAcip::Finish(std::string& out)
{
    between_.clear();
    ewts_.Finish(between_);
    unicode_.Feed(between_, out);
    unicode_.Finish(out);
}

std::string EwtsToAcipText(std::string_view ewts, const WarningSink& warn)
{
    return WholeText<EwtsToAcip>(ewts, warn, ewts.size());
}

}  // namespace acip::translit
