#include "common/text.h"

int compare_ignore_case(std::string_view a, std::string_view b)
{
    for (std::size_t i = 0;; ++i) {
        unsigned char fa = i < a.size() ? fold_case(a[i]) : 0;
        unsigned char fb = i < b.size() ? fold_case(b[i]) : 0;
        if (fa == 0 || fa != fb)
            return static_cast<int>(fa) - static_cast<int>(fb);
    }
}
