#include "diagnose/suggestions.h"

#include <algorithm>

std::size_t edit_distance(std::string_view a, std::string_view b, bool ignore_case)
{
    const auto fold = [&](char c) {
        return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // Two neighbours swapped ("hlat") count as one edit, as a typist makes
    // them: the optimal string alignment distance, three rows kept.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        before.swap(previous);
        previous.swap(row);
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = fold(a[i - 1]) == fold(b[j - 1]);
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
    }
    return row[b.size()];
}

std::vector<std::string_view> nearest_names(std::string_view word, const std::vector<std::string_view>& candidates,
                                            bool ignore_case, std::size_t max_distance)
{
    std::vector<std::string_view> nearest;
    std::size_t best = max_distance + 1;
    for (std::string_view candidate : candidates) {
        if (candidate == word)
            continue;
        // A name far longer or shorter cannot be near; skipping it keeps a
        // search over many labels cheap.
        const std::size_t gap = candidate.size() > word.size() ? candidate.size() - word.size()
                                                               : word.size() - candidate.size();
        if (gap > max_distance)
            continue;
        std::size_t distance = edit_distance(word, candidate, ignore_case);
        if (distance > 0 && edit_distance(word, candidate, true) == 0)
            distance = 0; // only letter case differs
        if (distance > max_distance || distance > best)
            continue;
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (std::find(nearest.begin(), nearest.end(), candidate) == nearest.end())
            nearest.push_back(candidate);
    }
    return nearest;
}

std::string quoted_alternatives(const std::vector<std::string_view>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += i + 1 == names.size() ? " or " : ", ";
        out += '\'';
        out += names[i];
        out += '\'';
    }
    return out;
}
